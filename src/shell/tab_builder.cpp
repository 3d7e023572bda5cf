#include "shell/tab_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "forms/form_common.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/text_menu.h"

namespace veltara::shell {

QFont step_font(int size) {
    QFont f("Arial", size);
    f.setBold(true);
    return f;
}

int char_width(const QWidget* w, int chars) { return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars; }

QLabel* make_logo_label(QWidget* parent) {
    QPixmap logo(resource_path("logo.png"));
    if (logo.isNull()) return nullptr;
    auto* l = new QLabel(parent);
    l->setObjectName("logo");
    l->setPixmap(logo);
    l->setContentsMargins(5, 5, 5, 5);
    return l;
}

TabBuilder::TabBuilder(ShellContext& context, QWidget* page) : context_(context), page_(page) {
    page_layout_ = new QVBoxLayout(page);
    page_layout_->setSpacing(10);
    page_layout_->setContentsMargins(10, 10, 10, 10);
}

QBoxLayout* TabBuilder::current() const { return in_preparation_ ? preparation_layout_ : page_layout_; }

void TabBuilder::banner(const QString& description, bool with_organisation) {
    auto* frame = new QFrame(page_);
    frame->setObjectName("banner");
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    QString text = description;
    if (with_organisation) text = QString::fromUtf8(settings::kOrganisationLine) + "\n" + description;
    auto* label = new QLabel(text, frame);
    label->setObjectName("banner_text");
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setContentsMargins(25, 10, 25, 10);
    label->setMinimumWidth(char_width(label, 60));
    row->addWidget(label, 0, Qt::AlignTop);
    if (QLabel* logo = make_logo_label(frame)) row->addWidget(logo, 0, Qt::AlignTop);
    page_layout_->addWidget(frame, 0, Qt::AlignHCenter);
}

void TabBuilder::begin_preparation() {
    preparation_ = new QGroupBox("Подготовка", page_);
    preparation_->setObjectName("preparation");
    preparation_layout_ = new QVBoxLayout(preparation_);
    preparation_layout_->setSpacing(10);
    page_layout_->addWidget(preparation_, 0, Qt::AlignHCenter);
    in_preparation_ = true;
}

void TabBuilder::end_preparation() { in_preparation_ = false; }

QPushButton* TabBuilder::picker(const QString& object_name, const QString& caption, PickerKind kind,
                                forms::PathVar& target, int font_size) {
    auto* b = new QPushButton(caption, page_);
    b->setObjectName(object_name);
    b->setFont(step_font(font_size));
    ShellContext* ctx = &context_;
    QWidget* page = page_;
    QObject::connect(b, &QPushButton::clicked, b, [ctx, page, kind, &target] {
        const QString chosen = ctx->picker ? ctx->picker(kind, page->window()) : QString();
        target = chosen.toStdString();
    });
    current()->addWidget(b, 0, Qt::AlignHCenter);
    return b;
}

QLabel* TabBuilder::label(const QString& text, int padding) {
    auto* l = new QLabel(text, page_);
    l->setContentsMargins(padding, padding, padding, padding);
    l->setAlignment(Qt::AlignCenter);
    current()->addWidget(l, 0, Qt::AlignHCenter);
    return l;
}

QLineEdit* TabBuilder::entry(const QString& object_name, std::string& target, int width_chars) {
    auto* e = new QLineEdit(page_);
    e->setObjectName(object_name);
    e->setText(QString::fromStdString(target));
    e->setFixedWidth(char_width(e, width_chars) + 8);
    QObject::connect(e, &QLineEdit::textChanged, e, [&target](const QString& t) { target = t.toStdString(); });
    if (context_.text_menu) context_.text_menu->attach(e);
    current()->addWidget(e, 0, Qt::AlignHCenter);
    return e;
}

QButtonGroup* TabBuilder::radio_frame(const QString& object_name, const QString& caption,
                                      const QStringList& options, int& target) {
    auto* frame = new QGroupBox(caption, page_);
    frame->setObjectName(object_name);
    auto* col = new QVBoxLayout(frame);
    auto* group = new QButtonGroup(frame);
    for (int i = 0; i < options.size(); ++i) {
        auto* r = new QRadioButton(options[i], frame);
        group->addButton(r, i);
        col->addWidget(r);
    }
    if (auto* first = group->button(target)) first->setChecked(true);
    QObject::connect(group, &QButtonGroup::idClicked, frame, [&target](int id) { target = id; });
    current()->addWidget(frame, 0, Qt::AlignHCenter);
    return group;
}

QCheckBox* TabBuilder::check(const QString& object_name, const QString& caption, std::string& target,
                             int padding) {
    auto* c = new QCheckBox(caption, page_);
    c->setObjectName(object_name);
    c->setContentsMargins(padding, padding, padding, padding);
    c->setChecked(target == forms::kYes);
    QObject::connect(c, &QCheckBox::toggled, c,
                     [&target](bool on) { target = on ? forms::kYes : forms::kNo; });
    current()->addWidget(c, 0, Qt::AlignHCenter);
    return c;
}

QPushButton* TabBuilder::final_button(const QString& object_name, const QString& caption, int font_size,
                                      std::function<void(MessageSink&)> handler) {
    auto* b = new QPushButton(caption, page_);
    b->setObjectName(object_name);
    b->setFont(step_font(font_size));
    ShellContext* ctx = &context_;
    QObject::connect(b, &QPushButton::clicked, b, [ctx, handler = std::move(handler)] {
        MessageSink& sink = *ctx->sink;
        forms::run_guarded(sink, [&] { handler(sink); });
    });
    current()->addWidget(b, 0, Qt::AlignHCenter);
    return b;
}

void TabBuilder::finish() {
    in_preparation_ = false;
    page_layout_->addStretch(1);
}

}  // namespace veltara::shell
