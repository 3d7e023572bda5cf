/*
 * Each attached field asks this object for its context menu; show_textmenu records the field as
 * the target before the shared menu opens, and the actions work on that target.
 */
#include "shell/text_menu.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace veltara::shell {

TextMenu::TextMenu(QObject* parent) : QObject(parent) { make_textmenu(); }

// The menu has no parent widget, so it is deleted here.
TextMenu::~TextMenu() { delete menu_; }

void TextMenu::make_textmenu() {
    menu_ = new QMenu();
    menu_->setTearOffEnabled(false);
    menu_->addAction("Вырезать", this, [this] { if (target_) target_->cut(); });
    menu_->addAction("Копировать", this, [this] { if (target_) target_->copy(); });
    menu_->addAction("Вставить", this, [this] { if (target_) target_->paste(); });
    menu_->addSeparator();
    menu_->addAction("Выбрать все", this, [this] { if (target_) callback_select_all(target_); });
}

void TextMenu::attach(QLineEdit* entry) {
    entry->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(entry, &QWidget::customContextMenuRequested, this,
            [this, entry](const QPoint& pos) { show_textmenu(entry, entry->mapToGlobal(pos)); });
}

void TextMenu::show_textmenu(QLineEdit* entry, const QPoint& global_pos) {
    // popup returns at once and an action runs later; target_ turns null if the field is destroyed
    // meanwhile, hence the checks in the actions.
    target_ = entry;
    menu_->popup(global_pos);
}

void TextMenu::callback_select_all(QLineEdit* entry) { entry->selectAll(); }

}  // namespace veltara::shell
