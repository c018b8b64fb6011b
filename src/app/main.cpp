#include "app/run.h"

int main(int argc, char** argv) {
    return kestrova::app::host_main(argc, argv);
}
