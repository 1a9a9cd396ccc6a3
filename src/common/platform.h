#pragma once

// Thin layer over the few operating-system calls the program makes.
namespace platform {

// Gives the process its own taskbar identity ("myappid") on Windows so that
// the window's icon shows on the taskbar; does nothing elsewhere. The result
// of the Windows call is ignored.
void set_taskbar_identity();

} // namespace platform
