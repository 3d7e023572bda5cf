// The message sink of the window: every box becomes a modal QMessageBox.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/messages.h"

namespace veltara::shell {

class QtMessageSink : public MessageSink {
public:
    explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
    void show(MessageKind kind, const std::string& title, const std::string& text) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace veltara::shell
