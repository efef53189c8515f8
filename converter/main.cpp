// SldWorksToQW2009: converts a CAD part or assembly into a CAD text file.
#include <cstdio>
#include <exception>

#include "converter/converter_form.h"
#include "foundation/forms/qw_application.h"
#include "foundation/messages.h"

int main(int argc, char** argv) {
  qw::TQWApplication app(argc, argv);
  if (!qw::LoadProgramMessageFile()) return 1;
  qw::InstallConverterServices();
  try {
    auto* form = new qw::TForm1;
    form->show();
    return app.exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "SldWorksToQW2009: %s\n", e.what());
    return 1;
  }
}
