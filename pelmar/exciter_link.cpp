// The link's open sequence, its single write and its close, over LinkPort; and
// the LinkPort that is the real termios port.
#include "pelmar/exciter_link.h"

#include <thread>

#include "common/message_text.h"

namespace pelmar {
namespace {

class SerialLinkPort final : public LinkPort {
public:
    serial::OpenStatus open(std::string_view portField) override { return port_.openPortField(portField); }
    bool isOpen() const override { return port_.isOpen(); }
    bool setBaudRate(std::int64_t baud) override { return port_.setBaudRate(baud); }
    bool setRaw8N1() override { return port_.setRaw8N1(); }
    bool setCtsFlowControl(bool on) override { return port_.setCtsFlowControl(on); }
    bool setDsrFlowControl(bool on) override { return port_.setDsrFlowControl(on); }
    serial::WriteStatus write(std::string_view bytes) override { return port_.write(bytes); }
    void discardInput() override { port_.discardInput(); }
    void close() override { port_.close(); }

private:
    serial::SerialPort port_;
};

}  // namespace

std::unique_ptr<LinkPort> makeSerialLinkPort() { return std::make_unique<SerialLinkPort>(); }

std::string connectedText(const std::string& portName) {
    const std::string shown = exciter::escapedForMessage(portName);
    if (!portName.empty() && portName.front() == '/') return "Connected to " + shown;
    return "Connected to COM" + shown;
}

ExciterLink::ExciterLink(std::unique_ptr<LinkPort> port, std::chrono::milliseconds closeWait)
    : port_(std::move(port)), closeWait_(closeWait) {}

bool ExciterLink::openAndConfigure(const std::string& portName, std::int32_t baudRate) {
    std::lock_guard lock(mutex_);
    // Judged on the open alone; an open while the slot is taken fails and
    // leaves the connection as it was.
    lastOpen_ = port_->open(portName);
    if (lastOpen_ != serial::OpenStatus::ok) return false;
    lossNotice_ = false;
    // Each setting on its own; one the driver refuses is skipped.
    port_->setBaudRate(baudRate);
    port_->setRaw8N1();  // 8 data bits, no parity, one stop bit
    // The two queue sizes have no counterpart here: the driver's buffers serve.
    port_->setCtsFlowControl(true);
    port_->setDsrFlowControl(true);
    return true;
}

std::string ExciterLink::openLink(const std::string& portName, std::int32_t baudRate) {
    return openAndConfigure(portName, baudRate) ? connectedText(portName) : commsFailureText;
}

bool ExciterLink::reconnect(const std::string& portName, std::int32_t baudRate) {
    return openAndConfigure(portName, baudRate);
}

void ExciterLink::sendCommand(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!port_->isOpen()) return;
    if (port_->write(text) == serial::WriteStatus::deviceGone) {
        port_->close();
        lossNotice_ = true;
    }
}

void ExciterLink::closeLink() {
    std::this_thread::sleep_for(closeWait_);
    std::lock_guard lock(mutex_);
    if (!port_->isOpen()) return;
    port_->discardInput();
    port_->close();
}

bool ExciterLink::isOpen() const {
    std::lock_guard lock(mutex_);
    return port_->isOpen();
}

}  // namespace pelmar
