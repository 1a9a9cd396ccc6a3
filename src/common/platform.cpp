#include "common/platform.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <shobjidl.h>
#include <windows.h>
#endif

namespace platform {

void set_taskbar_identity()
{
#ifdef Q_OS_WIN
    (void)SetCurrentProcessExplicitAppUserModelID(L"myappid");
#endif
}

} // namespace platform
