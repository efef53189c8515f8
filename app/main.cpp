// QWSprig: start-up of the workbench.
#include <QApplication>

#include <cstdio>
#include <exception>

#include "app/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  try {
    return qw::RunQWSprig(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QWSprig: %s\n", e.what());
    return 1;
  }
}
