#include "app/dispatcher.h"

#include "app/app_context.h"

namespace kestrova::app {

bool dispatch_command(const AppContext&, shell::Invocation&) {
    return false;
}

}  // namespace kestrova::app
