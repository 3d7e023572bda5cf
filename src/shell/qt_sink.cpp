/*
 * Converts the UTF-8 title and text and picks the box by the message's kind; each call returns
 * only once the user closes the box, so show() blocks its caller.
 */
#include "shell/qt_sink.h"

#include <QMessageBox>

namespace veltara::shell {

void QtMessageSink::show(MessageKind kind, const std::string& title, const std::string& text) {
    const QString t = QString::fromStdString(title);
    const QString m = QString::fromStdString(text);
    switch (kind) {
        case MessageKind::Error: QMessageBox::critical(parent_, t, m); break;
        case MessageKind::Warning: QMessageBox::warning(parent_, t, m); break;
        case MessageKind::Info: QMessageBox::information(parent_, t, m); break;
    }
}

}  // namespace veltara::shell
