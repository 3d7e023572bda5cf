// Builds the pages of the tool tabs in their common layout, top to bottom:
// the banner, the frame "Подготовка" with the numbered steps, the final
// button. Each element binds to a variable of the tab's form, so a new tab is
// a short list of calls.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "core/messages.h"
#include "forms/form_common.h"
#include "shell/pickers.h"

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace veltara::shell {

class TextMenu;

// What the tabs share with the window: where boxes go, how pickers ask for a
// path, and the context menu of the entry fields.
struct ShellContext {
    MessageSink* sink = nullptr;
    PickerFunction picker;
    TextMenu* text_menu = nullptr;
};

inline constexpr int kStepFont = 14;
inline constexpr int kBigFinalFont = 20;

class TabBuilder {
public:
    TabBuilder(ShellContext& context, QWidget* page);

    // The banner: the description on the left (after the organisation line on
    // the tabs that carry it), the logo on the right.
    void banner(const QString& description, bool with_organisation);
    // Later elements go into the frame "Подготовка" until end_preparation().
    void begin_preparation();
    void end_preparation();

    // A picker button storing the chosen path (empty text on cancel) in `target`.
    QPushButton* picker(const QString& object_name, const QString& caption, PickerKind kind,
                        forms::PathVar& target, int font_size = kStepFont);
    QLabel* label(const QString& text, int padding = 0);
    // An entry field `width_chars` characters wide whose text is kept in `target`.
    QLineEdit* entry(const QString& object_name, std::string& target, int width_chars = 30);
    // A labelled frame of radio buttons valued 0, 1, 2... in order; the first
    // one starts selected.
    QButtonGroup* radio_frame(const QString& object_name, const QString& caption, const QStringList& options,
                              int& target);
    // A check button giving "Yes" or "No" in `target`.
    QCheckBox* check(const QString& object_name, const QString& caption, std::string& target, int padding = 0);
    // The final button: runs `handler` with the window's sink; a failure that
    // escapes it becomes an error box and a log entry.
    QPushButton* final_button(const QString& object_name, const QString& caption, int font_size,
                              std::function<void(MessageSink&)> handler);
    // Closes the page: the remaining space stays below the elements.
    void finish();

private:
    QBoxLayout* current() const;
    ShellContext& context_;
    QWidget* page_;
    QBoxLayout* page_layout_;
    QGroupBox* preparation_ = nullptr;
    QBoxLayout* preparation_layout_ = nullptr;
    bool in_preparation_ = false;
};

// "Arial Bold" in the given size.
QFont step_font(int size);
// The logo, or nothing when "logo.png" is missing or unreadable.
QLabel* make_logo_label(QWidget* parent);
// Width of `chars` characters of the widget's font, as the entry and label sizes count them.
int char_width(const QWidget* w, int chars);

}  // namespace veltara::shell
