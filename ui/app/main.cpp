// The karvo program.

#include "ui/app/karvo_app.h"

int main(int argc, char** argv)
{
    return RunKarvo(argc, argv);
}
