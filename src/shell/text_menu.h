// The one pop-up menu of all entry fields: "Вырезать", "Копировать",
// "Вставить", a separator and "Выбрать все", acting on the field it was
// opened on.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <QLineEdit>
class QMenu;

namespace veltara::shell {

class TextMenu : public QObject {
    Q_OBJECT
public:
    explicit TextMenu(QObject* parent = nullptr);
    ~TextMenu() override;

    // Opens the menu on a right click in the field (make_textmenu builds the
    // menu once; attach binds a field to it).
    void attach(QLineEdit* entry);
    // Shows the menu at `global_pos`, acting on `entry` (show_textmenu).
    void show_textmenu(QLineEdit* entry, const QPoint& global_pos);
    // Selects the whole text of `entry` (callback_select_all).
    static void callback_select_all(QLineEdit* entry);

    QMenu* menu() const { return menu_; }
    QLineEdit* target() const { return target_; }

private:
    void make_textmenu();
    QMenu* menu_ = nullptr;
    QPointer<QLineEdit> target_;
};

}  // namespace veltara::shell
