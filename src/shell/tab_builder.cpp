#include "shell/tab_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "forms/form_common.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/text_menu.h"

namespace veltara::shell {

namespace {

// The one local path of a drag, or nothing.
QString dragged_path(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Lets a picker button take a file or folder dropped onto it, with the check
// of its dialog.
class PathDrop : public QObject {
public:
    PathDrop(QPushButton* button, PickerKind kind, std::function<void(const QString&)> take)
        : QObject(button), kind_(kind), take_(std::move(take)) {
        button->setAcceptDrops(true);
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(event);
                if (picker_accepts(kind_, dragged_path(drag->mimeData()))) drag->acceptProposedAction();
                else drag->ignore();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const QString path = dragged_path(drop->mimeData());
                if (!picker_accepts(kind_, path)) {
                    drop->ignore();
                    return true;
                }
                drop->acceptProposedAction();
                take_(path);
                return true;
            }
            default: return false;
        }
    }

private:
    PickerKind kind_;
    std::function<void(const QString&)> take_;
};

}  // namespace

bool ask_yes_no(QWidget* parent, const QString& question) {
    return QMessageBox::question(parent, QString::fromUtf8(kTitle), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QFont step_font(int size) {
    QFont f("Arial", size);
    f.setBold(true);
    return f;
}

int char_width(const QWidget* w, int chars) { return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars; }

QString accessible_text(const std::string& caption) {
    return QString::fromStdString(caption).replace('\n', ' ').simplified();
}

QLabel* make_logo_label(QWidget* parent) {
    QPixmap logo(resource_path("logo.png"));
    if (logo.isNull()) return nullptr;
    auto* l = new QLabel(parent);
    l->setObjectName("logo");
    l->setPixmap(logo);
    l->setContentsMargins(5, 5, 5, 5);
    l->setAccessibleName("Логотип");
    return l;
}

ToolTab::ToolTab(forms::Descriptor descriptor, ShellContext& context, QWidget* parent)
    : QWidget(parent), descriptor_(std::move(descriptor)), context_(context) {
    setObjectName(QString::fromStdString("tab_" + descriptor_.command));
    forms::collect_values(descriptor_, {}, values_);
    page_layout_ = new QVBoxLayout(this);
    page_layout_->setSpacing(10);
    page_layout_->setContentsMargins(10, 10, 10, 10);

    add_banner();
    preparation_ = new QGroupBox("Подготовка", this);
    preparation_->setObjectName("preparation");
    preparation_->setAccessibleName("Подготовка");
    preparation_layout_ = new QVBoxLayout(preparation_);
    preparation_layout_->setSpacing(10);
    page_layout_->addWidget(preparation_, 0, Qt::AlignHCenter);
    in_preparation_ = true;
    for (const auto& p : descriptor_.steps) add_step(p);
    if (descriptor_.final_button.inside_frame) add_final_button();
    in_preparation_ = false;
    if (!descriptor_.final_button.inside_frame) add_final_button();
    // The remaining space stays below the elements.
    page_layout_->addStretch(1);
}

QBoxLayout* ToolTab::current() const { return in_preparation_ ? preparation_layout_ : page_layout_; }

void ToolTab::add_banner() {
    auto* frame = new QFrame(this);
    frame->setObjectName("banner");
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    QString text = QString::fromStdString(descriptor_.banner);
    if (descriptor_.organisation) text = QString::fromUtf8(settings::kOrganisationLine) + "\n" + text;
    auto* label = new QLabel(text, frame);
    label->setObjectName("banner_text");
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setContentsMargins(25, 10, 25, 10);
    label->setMinimumWidth(char_width(label, 60));
    row->addWidget(label, 0, Qt::AlignTop);
    if (QLabel* logo = make_logo_label(frame)) row->addWidget(logo, 0, Qt::AlignTop);
    frame->setAccessibleName(accessible_text(descriptor_.banner.substr(0, descriptor_.banner.find('\n'))));
    page_layout_->addWidget(frame, 0, Qt::AlignHCenter);
}

void ToolTab::add_step(const forms::Param& p) {
    switch (p.kind) {
        case forms::ParamKind::File:
        case forms::ParamKind::Folder: add_picker(p); break;
        case forms::ParamKind::Entry: add_entry(p); break;
        case forms::ParamKind::Radio: add_radio_frame(p); break;
        case forms::ParamKind::Check: add_check(p); break;
        case forms::ParamKind::Label: add_label(p); break;
    }
}

void ToolTab::pick(const forms::Param& param, const std::function<QString()>& path) {
    if (const auto refusal = forms::picker_refusal(param, values_)) {
        if (context_.boxes) context_.boxes->error(*refusal);
        return;
    }
    set_path(param, path());
}

void ToolTab::set_path(const forms::Param& param, const QString& path) {
    values_[param.name] = path.toStdString();
    if (auto* b = findChild<QPushButton*>(QString::fromStdString(param.widget)))
        b->setAccessibleDescription(path.isEmpty() ? QString("Не выбрано") : path);
}

QPushButton* ToolTab::add_picker(const forms::Param& p) {
    auto* b = new QPushButton(QString::fromStdString(p.caption), this);
    b->setObjectName(QString::fromStdString(p.widget));
    b->setFont(step_font(p.font_size));
    b->setAccessibleName(accessible_text(p.caption));
    const PickerKind kind = picker_kind(p);
    const forms::Param* param = descriptor_.param(p.name);
    connect(b, &QPushButton::clicked, this, [this, kind, param] {
        pick(*param, [&] { return context_.picker ? context_.picker(kind, window()) : QString(); });
    });
    new PathDrop(b, kind, [this, param](const QString& path) { pick(*param, [&] { return path; }); });
    current()->addWidget(b, 0, Qt::AlignHCenter);
    return b;
}

QLabel* ToolTab::add_label(const forms::Param& p) {
    auto* l = new QLabel(QString::fromStdString(p.caption), this);
    l->setContentsMargins(p.padding, p.padding, p.padding, p.padding);
    l->setAlignment(Qt::AlignCenter);
    current()->addWidget(l, 0, Qt::AlignHCenter);
    return l;
}

void ToolTab::add_entry(const forms::Param& p) {
    QLabel* label = p.caption.empty() ? nullptr : add_label(p);
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromStdString(p.widget));
    e->setText(QString::fromStdString(p.initial.value_or("")));
    e->setFixedWidth(char_width(e, p.entry_width) + 8);
    // The entry reads with the caption of the label before it.
    e->setAccessibleName(accessible_text(p.caption));
    if (label) label->setBuddy(e);
    connect(e, &QLineEdit::textChanged, this, [this, name = p.name](const QString& t) { values_[name] = t.toStdString(); });
    if (context_.text_menu) context_.text_menu->attach(e);
    current()->addWidget(e, 0, Qt::AlignHCenter);
}

void ToolTab::add_radio_frame(const forms::Param& p) {
    auto* frame = new QGroupBox(QString::fromStdString(p.caption), this);
    frame->setObjectName(QString::fromStdString(p.widget));
    frame->setAccessibleName(accessible_text(p.caption));
    auto* col = new QVBoxLayout(frame);
    auto* group = new QButtonGroup(frame);
    for (std::size_t i = 0; i < p.options.size(); ++i) {
        auto* r = new QRadioButton(QString::fromStdString(p.options[i]), frame);
        r->setAccessibleName(accessible_text(p.options[i]));
        group->addButton(r, static_cast<int>(i));
        col->addWidget(r);
    }
    const auto chosen = forms::Form(values_).choice(p.name);
    if (auto* first = group->button(static_cast<int>(chosen))) first->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, [this, name = p.name](int id) { values_[name] = std::to_string(id); });
    current()->addWidget(frame, 0, Qt::AlignHCenter);
}

void ToolTab::add_check(const forms::Param& p) {
    auto* c = new QCheckBox(QString::fromStdString(p.caption), this);
    c->setObjectName(QString::fromStdString(p.widget));
    c->setFont(step_font(p.font_size));
    c->setAccessibleName(accessible_text(p.caption));
    c->setContentsMargins(p.padding, p.padding, p.padding, p.padding);
    c->setChecked(forms::Form(values_).checked(p.name));
    connect(c, &QCheckBox::toggled, this, [this, name = p.name](bool on) { values_[name] = on ? forms::kYes : forms::kNo; });
    current()->addWidget(c, 0, Qt::AlignHCenter);
}

void ToolTab::add_final_button() {
    const auto& f = descriptor_.final_button;
    final_button_ = new QPushButton(QString::fromStdString(f.caption), this);
    final_button_->setObjectName(QString::fromStdString(descriptor_.handler));
    final_button_->setFont(step_font(f.font_size));
    final_button_->setAccessibleName(accessible_text(f.caption));
    connect(final_button_, &QPushButton::clicked, this, [this] {
        if (context_.run) context_.run(descriptor_, values_);
    });
    current()->addWidget(final_button_, 0, Qt::AlignHCenter);
}

}  // namespace veltara::shell
