// The names of all tabs at once, above the notebook: in as many rows as the
// width needs (one at 1728 pixels, two at 1229), each row of several filled
// to the full width. The notebook's own tab bar, which shows one row and hides
// the rest behind arrows, is hidden.
//
// A click on a name, or Enter or Space on the focused one, shows its tab;
// Left, Right, Home and End move to another name. Only the name of the tab on
// show takes the focus of the Tab key, so the row is one stop. For screen
// readers the row is a page tab list and every name a page tab.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <vector>

class QStyleOptionTab;
class QTabWidget;

namespace veltara::shell {

class TabButton : public QAbstractButton {
    Q_OBJECT
public:
    TabButton(const QString& caption, QWidget* parent);
    QSize sizeHint() const override;
    // Where the name stands in its row, for the tab's drawn shape.
    void set_row_place(bool first, bool last, bool previous_selected, bool next_selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

signals:
    // Left, Right, Home or End was pressed on this name.
    void move_requested(int key);

private:
    void init_option(QStyleOptionTab* option) const;
    bool first_ = true;
    bool last_ = true;
    bool previous_selected_ = false;
    bool next_selected_ = false;
};

class TabStrip : public QWidget {
    Q_OBJECT
public:
    // Follows the current tab of `notebook` and hides its tab bar.
    explicit TabStrip(QTabWidget* notebook, QWidget* parent = nullptr);

    // One name per tab, in the notebook's order; added as the tabs are.
    void add_tab(const QString& caption);
    TabButton* button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(buttons_.size()); }
    // How many rows the names take at `width`.
    int rows_at(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The first tab of every row at `width`.
    std::vector<int> row_starts(int width) const;
    int row_height() const;
    void place();
    void show_current(int index);
    void move_from(int index, int key);

    QTabWidget* notebook_;
    std::vector<TabButton*> buttons_;
};

}  // namespace veltara::shell
