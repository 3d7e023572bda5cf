// The page of a tool tab, built from its tool's descriptor in one loop over
// the steps, in the common layout top to bottom: the banner, the frame
// "Подготовка" with the numbered steps (and the frames of its own some steps
// stand in), the final button (inside the frame or below it). Under every
// picker a label shows what it holds. The banner and the steps scroll in a
// StepsArea; the final button, or the frame that holds it, stays below them
// in view. The page keeps the form's values under the parameters' names;
// every widget carries the object name and the accessible name its step gives.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "forms/descriptor.h"
#include "shell/pickers.h"

class QBoxLayout;
class QGroupBox;
class QLabel;
class QPushButton;

namespace veltara::shell {

class ChoiceLabel;
class StepsArea;
class TextMenu;

// Asks the user a yes/no question; true for yes.
using ConfirmFunction = std::function<bool(QWidget* parent, const QString& question)>;
bool ask_yes_no(QWidget* parent, const QString& question);

// What the tabs share with the window: how pickers ask for a path, the context
// menu of the entry fields, where a final button's run goes, and where a
// picker that refuses to open shows its box.
struct ShellContext {
    PickerDialog picker;
    TextMenu* text_menu = nullptr;
    MessageSink* boxes = nullptr;
    std::function<void(const forms::Descriptor&, const forms::Values&)> run;
};

class ToolTab : public QWidget {
    Q_OBJECT
public:
    ToolTab(forms::Descriptor descriptor, ShellContext& context, QWidget* parent = nullptr);

    const forms::Descriptor& descriptor() const { return descriptor_; }
    // The form's values under the parameters' names.
    const forms::Values& values() const { return values_; }
    QPushButton* final_button() const { return final_button_; }
    StepsArea* steps_area() const { return steps_; }
    // The label under the picker of `param` that shows what it holds.
    ChoiceLabel* choice_label(const std::string& param) const;

    // Takes a path for the picker of `param`, as from its dialog (empty text:
    // the dialog was cancelled).
    void set_path(const forms::Param& param, const QString& path);
    // A click on the picker of `param` (or a path dropped onto it): with the
    // form's values as they are, either `path()` is taken, or the picker
    // refuses (forms::picker_refusal), shows its error box and keeps its value.
    // A path taken is remembered as the folder the picker's dialog opens in.
    void pick(const forms::Param& param, const std::function<QString()>& path);

private:
    void add_banner();
    void open_frame(const std::string& caption, QWidget* parent, QBoxLayout* into);
    void add_step(const forms::Param& p);
    void add(QWidget* w, int gap = 10);
    QPushButton* add_picker(const forms::Param& p);
    QLabel* add_label(const forms::Param& p);
    void add_entry(const forms::Param& p);
    void add_radio_frame(const forms::Param& p);
    void add_check(const forms::Param& p);
    void add_final_button();

    forms::Descriptor descriptor_;
    forms::Values values_;
    ShellContext& context_;
    StepsArea* steps_ = nullptr;
    QWidget* content_ = nullptr;        // what the steps area scrolls
    QBoxLayout* content_layout_ = nullptr;
    QWidget* footer_ = nullptr;         // what stays in view below it
    QBoxLayout* footer_layout_ = nullptr;
    QWidget* frame_ = nullptr;          // the frame the steps go into now
    QBoxLayout* frame_layout_ = nullptr;
    std::string frame_caption_;
    std::map<std::string, ChoiceLabel*> choices_;
    QPushButton* final_button_ = nullptr;
};

// "Arial Bold" in the given size.
QFont step_font(int size);
// The logo, or nothing when "logo.png" is missing or unreadable.
QLabel* make_logo_label(QWidget* parent);
// Width of `chars` characters of the widget's font, as the entry and label sizes count them.
int char_width(const QWidget* w, int chars);
// A caption as its accessible name: the caption as it stands, its line breaks
// and blanks kept (also blanks at the end); only line breaks at its end are
// dropped, as they only make room below it.
QString accessible_text(const std::string& caption);
// A caption on one line, for the title of a picker's dialog.
QString one_line(const std::string& caption);

}  // namespace veltara::shell
