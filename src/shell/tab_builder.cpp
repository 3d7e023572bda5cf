/*
 * Builds a tool tab from its descriptor and keeps the user's input in one map of values. The
 * constructor lays out a scrolling area for the banner and steps and a footer for the final
 * button, then walks the steps, opening frames and adding a control for each. Every control writes
 * its changes into the map under the parameter's name, pickers by way of pick() and set_path(),
 * and the final button hands the descriptor and the map to the run callback. The map has to be
 * filled before the controls are made, because radio and check buttons take their first state from
 * it.
 */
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
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "forms/form_common.h"
#include "shell/choice_label.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "shell/steps_area.h"
#include "shell/text_menu.h"
#include "shell/user_settings.h"

namespace veltara::shell {

namespace {

// The one local path of a drag, or nothing.
QString dragged_path(const QMimeData* data) {
    // A drag of two or more files counts as no path, as does a link that is not a local file.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Lets a picker button take a file or folder dropped onto it, with the check
// of its dialog.
class PathDrop : public QObject {
public:
    // The button is the parent of the filter, so the two are destroyed together and the caller
    // need not keep the pointer.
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
                // Enter and move events both derive from QDropEvent, so one cast serves the two
                // cases.
                auto* drag = static_cast<QDropEvent*>(event);
                if (picker_accepts(kind_, dragged_path(drag->mimeData()))) drag->acceptProposedAction();
                else drag->ignore();
                // Returning true stops the event here; the button's own handling would not know
                // about the picker's check.
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const QString path = dragged_path(drop->mimeData());
                // The path is read and checked again from the drop itself; nothing is remembered
                // from the drag events before it.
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

// "No" is the default button, and closing the box without an answer also counts as "No", so only a
// deliberate "Yes" returns true.
bool ask_yes_no(QWidget* parent, const QString& question) {
    return QMessageBox::question(parent, QString::fromUtf8(kTitle), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QFont step_font(int size) {
    QFont f("Arial", size);
    f.setBold(true);
    return f;
}

// Measured by the digit zero in the widget's current font: with zeros 7 pixels wide, 60 characters
// give 420 pixels. A font set on the widget later does not change a width already taken.
int char_width(const QWidget* w, int chars) { return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars; }

// Drops line breaks at the end only; those inside the caption stay.
QString accessible_text(const std::string& caption) {
    QString text = QString::fromStdString(caption);
    while (text.endsWith('\n')) text.chop(1);
    return text;
}

// Runs of white space, line breaks included, become single spaces, so a caption broken over two
// lines fits a dialog title.
QString one_line(const std::string& caption) { return QString::fromStdString(caption).simplified(); }

// Returns null when the picture cannot be loaded, so callers must check before adding the label to
// a layout.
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
    // Must come before the steps are added: add_radio_frame() and add_check() read their initial
    // state from these values.
    forms::collect_values(descriptor_, {}, values_);
    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);

    // Made without a parent because the steps area takes ownership of it as its scrolled widget.
    content_ = new QWidget();
    content_->setObjectName("steps");
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setSpacing(10);
    content_layout_->setContentsMargins(10, 10, 10, 0);
    steps_ = new StepsArea(content_, this);
    page_layout->addWidget(steps_);

    // A line above the final button while the steps reach below their area.
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setVisible(false);
    page_layout->addWidget(line);
    // The range's maximum is how far the content exceeds the view, so zero means everything fits
    // and the line is hidden.
    connect(steps_->verticalScrollBar(), &QScrollBar::rangeChanged, line,
            [line](int, int max) { line->setVisible(max > 0); });

    footer_ = new QWidget(this);
    footer_->setObjectName("footer");
    footer_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    footer_layout_ = new QVBoxLayout(footer_);
    footer_layout_->setContentsMargins(10, 10, 10, 10);
    footer_layout_->setSpacing(0);
    page_layout->addWidget(footer_);
    // Room to spare stays below the final button, which follows the steps.
    page_layout->addStretch(1);

    add_banner();
    const bool final_inside = descriptor_.final_button.inside_frame;
    // The frame that holds the final button stays in view with it.
    open_frame("", final_inside ? footer_ : content_, final_inside ? footer_layout_ : content_layout_);
    for (const auto& p : descriptor_.steps) {
        // Only the frame opened last is compared, so steps of one frame must stand together:
        // captions A, B, A make three frames. Leading steps with an empty caption go into the
        // preparation frame opened above.
        if (p.frame != frame_caption_) open_frame(p.frame, content_, content_layout_);
        add_step(p);
    }
    if (!final_inside) {
        // add_final_button() places the button through these two members, so they are pointed at
        // the footer first.
        frame_ = footer_;
        frame_layout_ = footer_layout_;
    }
    add_final_button();
    content_layout_->addStretch(1);
}

// Makes the new frame the current one: add() and the step builders put their controls into it
// until the next call. The caption is kept as given, not as the title shown, so that an empty
// caption still matches the steps that have none.
void ToolTab::open_frame(const std::string& caption, QWidget* parent, QBoxLayout* into) {
    const QString title = caption.empty() ? QString("Подготовка") : QString::fromStdString(caption);
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(caption.empty() ? QString("preparation") : QString("step_frame"));
    frame->setAccessibleName(title);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(0);
    into->addWidget(frame, 0, Qt::AlignHCenter);
    frame_ = frame;
    frame_layout_ = layout;
    frame_caption_ = caption;
}

void ToolTab::add(QWidget* w, int gap) {
    // The first element of a frame keeps the frame's own margin above it.
    if (frame_layout_->count() > 0) frame_layout_->addSpacing(gap);
    frame_layout_->addWidget(w, 0, Qt::AlignHCenter);
}

// Null for a parameter that has no picker, since add_picker() alone fills the map.
ChoiceLabel* ToolTab::choice_label(const std::string& param) const {
    const auto it = choices_.find(param);
    return it == choices_.end() ? nullptr : it->second;
}

void ToolTab::add_banner() {
    auto* frame = new QFrame(content_);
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
    if (QLabel* logo = make_logo_label(frame)) {
        // The logo no taller than the description, and no less than half its size.
        const QPixmap full = logo->pixmap();
        // With a logo 120 pixels high, a description of 80 gives 80, one of 40 gives 60, and one
        // of 200 gives 120. The logo is thus shrunk where needed but not enlarged.
        const int height = std::clamp(label->sizeHint().height(), full.height() / 2, full.height());
        if (height < full.height()) logo->setPixmap(full.scaledToHeight(height, Qt::SmoothTransformation));
        row->addWidget(logo, 0, Qt::AlignTop);
    }
    // Just the first line of the description is read out; without a line break find() gives npos
    // and substr() takes the whole text.
    frame->setAccessibleName(accessible_text(descriptor_.banner.substr(0, descriptor_.banner.find('\n'))));
    content_layout_->addWidget(frame, 0, Qt::AlignHCenter);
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

// Common path of the dialog and of a drop. The refusal is checked against the current values
// before `path` is called, so a refused picker opens no dialog and leaves the value as it was.
void ToolTab::pick(const forms::Param& param, const std::function<QString()>& path) {
    if (const auto refusal = forms::picker_refusal(param, values_)) {
        if (context_.boxes) context_.boxes->error(*refusal);
        return;
    }
    const QString chosen = path();
    // An empty path is stored like any other and replaces an earlier choice.
    set_path(param, chosen);
    remember_path(QString::fromStdString(param.widget), chosen, param.kind == forms::ParamKind::Folder);
}

// Keeps three places in step: the value the run will get, the button's accessible description and
// the label beside it. The button is found by its widget name, the label by the parameter's name.
void ToolTab::set_path(const forms::Param& param, const QString& path) {
    values_[param.name] = path.toStdString();
    if (auto* b = findChild<QPushButton*>(QString::fromStdString(param.widget)))
        b->setAccessibleDescription(path.isEmpty() ? QString::fromUtf8(forms::kNotChosen) : path);
    if (ChoiceLabel* choice = choice_label(param.name)) choice->set_path(path);
}

QPushButton* ToolTab::add_picker(const forms::Param& p) {
    auto* b = new QPushButton(QString::fromStdString(p.caption), frame_);
    b->setObjectName(QString::fromStdString(p.widget));
    b->setFont(step_font(p.font_size));
    b->setAccessibleName(accessible_text(p.caption));
    const PickerKind kind = picker_kind(p);
    // Points into the tab's own descriptor, so the handlers below can hold it for as long as the
    // tab lives; replacing the steps afterwards would leave it dangling.
    const forms::Param* param = descriptor_.param(p.name);
    connect(b, &QPushButton::clicked, this, [this, kind, param] {
        pick(*param, [&] {
            if (!context_.picker) return QString();
            const QString widget = QString::fromStdString(param->widget);
            return context_.picker({kind, one_line(param->caption), start_folder(widget), window()});
        });
    });
    // A dropped path goes through pick() too, so the refusal and the remembering of the folder
    // apply to it as they do to the dialog.
    new PathDrop(b, kind, [this, param](const QString& path) { pick(*param, [&] { return path; }); });
    add(b);

    auto* choice = new ChoiceLabel(frame_);
    choice->setObjectName(QString::fromStdString(p.widget + "_choice"));
    choice->set_path(QString::fromStdString(p.initial.value_or("")));
    // Registered under the parameter's name so that set_path() can find the label later.
    choices_[p.name] = choice;
    add(choice, 2);
    return b;
}

QLabel* ToolTab::add_label(const forms::Param& p) {
    auto* l = new QLabel(QString::fromStdString(p.caption), frame_);
    l->setContentsMargins(p.padding, p.padding, p.padding, p.padding);
    l->setAlignment(Qt::AlignCenter);
    add(l);
    return l;
}

void ToolTab::add_entry(const forms::Param& p) {
    QLabel* label = p.caption.empty() ? nullptr : add_label(p);
    auto* e = new QLineEdit(frame_);
    e->setObjectName(QString::fromStdString(p.widget));
    // Set before the signal is connected, so filling in the initial text does not write to the
    // values.
    e->setText(QString::fromStdString(p.initial.value_or("")));
    e->setFixedWidth(char_width(e, p.entry_width) + 8);
    // The entry reads with the caption of the label before it.
    e->setAccessibleName(accessible_text(p.caption));
    if (label) label->setBuddy(e);
    // The name is copied into the handler, which outlives this call.
    connect(e, &QLineEdit::textChanged, this, [this, name = p.name](const QString& t) { values_[name] = t.toStdString(); });
    if (context_.text_menu) context_.text_menu->attach(e);
    // An entry sits close under its own label, and further from the element above when it has
    // none.
    add(e, label ? 4 : 10);
}

void ToolTab::add_radio_frame(const forms::Param& p) {
    auto* frame = new QGroupBox(QString::fromStdString(p.caption), frame_);
    frame->setObjectName(QString::fromStdString(p.widget));
    frame->setAccessibleName(accessible_text(p.caption));
    auto* col = new QVBoxLayout(frame);
    auto* group = new QButtonGroup(frame);
    for (std::size_t i = 0; i < p.options.size(); ++i) {
        auto* r = new QRadioButton(QString::fromStdString(p.options[i]), frame);
        r->setAccessibleName(accessible_text(p.options[i]));
        // The button's id is the option's index, and that index is what the values hold as text:
        // choosing the third option stores "2".
        group->addButton(r, static_cast<int>(i));
        col->addWidget(r);
    }
    const auto chosen = forms::Form(values_).choice(p.name);
    // button() gives null for an index without an option, and then no button starts out checked.
    if (auto* first = group->button(static_cast<int>(chosen))) first->setChecked(true);
    // idClicked comes from clicks and not from setChecked(), so the initial choice does not write
    // to the values.
    connect(group, &QButtonGroup::idClicked, this, [this, name = p.name](int id) { values_[name] = std::to_string(id); });
    add(frame);
}

void ToolTab::add_check(const forms::Param& p) {
    auto* c = new QCheckBox(QString::fromStdString(p.caption), frame_);
    c->setObjectName(QString::fromStdString(p.widget));
    c->setFont(step_font(p.font_size));
    c->setAccessibleName(accessible_text(p.caption));
    c->setContentsMargins(p.padding, p.padding, p.padding, p.padding);
    // Read back from the values before toggled is connected, so the initial state causes no write.
    c->setChecked(forms::Form(values_).checked(p.name));
    connect(c, &QCheckBox::toggled, this, [this, name = p.name](bool on) { values_[name] = on ? forms::kYes : forms::kNo; });
    add(c);
}

void ToolTab::add_final_button() {
    const auto& f = descriptor_.final_button;
    final_button_ = new QPushButton(QString::fromStdString(f.caption), frame_);
    // Named after the handler, so the button can be found by that name.
    final_button_->setObjectName(QString::fromStdString(descriptor_.handler));
    final_button_->setFont(step_font(f.font_size));
    final_button_->setAccessibleName(accessible_text(f.caption));
    connect(final_button_, &QPushButton::clicked, this, [this] {
        // The values are read at the moment of the click, so the run gets the latest state of
        // every control.
        if (context_.run) context_.run(descriptor_, values_);
    });
    add(final_button_);
}

}  // namespace veltara::shell
