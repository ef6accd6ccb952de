// Natively no window: the tests deliver the commands.
#include "platform/host_commands.h"
#include "platform/host_commands_impl.h"

namespace quelvar::platform {

struct HostCommandWindow::State {
    Handlers handlers;
};

HostCommandWindow::HostCommandWindow(Handlers handlers) : _state(std::make_unique<State>(State{std::move(handlers)})) {
    hostCommandTargets().insert(&_state->handlers);
}

HostCommandWindow::~HostCommandWindow() { hostCommandTargets().erase(&_state->handlers); }

}  // namespace quelvar::platform
