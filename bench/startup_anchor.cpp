// The start-up anchor of startup_bench.py: a program that links Qt Core
// only, creates the application object and ends. What lexmora-cli takes
// beyond it is its own libraries' loading and its own start.

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
