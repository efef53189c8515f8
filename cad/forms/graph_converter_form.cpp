/*
 * Converts a 3D Studio file into a ".qcf" text file. Choosing a source in the browse dialog reads
 * it for its extents, which are kept unscaled and shown multiplied by the unit factor. The convert
 * button asks for a target and calls Convert, which reads the source again and takes the 3DS or
 * the ASC path as Is3DS says. The turns and the shift enter only the 3DS path, the unit factor
 * both. Signal handlers copy the controls into Axis, Angles and Shift, and the conversion reads
 * those members, not the widgets.
 */
#include "cad/forms/graph_converter_form.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <filesystem>
#include <sstream>

#include "cad/forms/form_text.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "platform/files.h"
#include "platform/settings_store.h"

namespace qw {

using cadforms::QStr;
using cadforms::ReadWhole;
using cadforms::ResQ;
using cadforms::Unquoted;

namespace {
const char* const kKey = "Software\\Quillwave Software\\QW\\QWBrio7.0";
// A setting that does not exist reads as an empty string, so callers need no separate case for the
// first run.
std::string Setting(const char* name) {
  const auto v = platform::SettingsRead(platform::SettingsRoot::CurrentUser, kKey, name);
  return v ? v->text : std::string();
}
void SetSetting(const char* name, const std::string& folder) {
  platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, kKey, name, folder);
}
// Gives the folder with a closing slash: "/a/b/part.3ds" becomes "/a/b/". A bare file name gives
// an empty string, and the root keeps its single slash.
std::string Folder(const std::string& f) {
  std::string d = std::filesystem::path(f).parent_path().string();
  return d.empty() || d.back() == '/' ? d : d + "/";
}
// the message of a target that was not written, with its cause
void ShowWriteError(const std::string& target, const std::string& why) {
  // The brackets are left out when no cause is known.
  AppMessageDlg(GetResText(4142) + " " + target + (why.empty() ? std::string() : " (" + why + ")"), mtError, mbOK);
}
}  // namespace

TQWGraphConverterForm_v2::TQWGraphConverterForm_v2(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("QWGraphConverterForm_v2");
  setWindowTitle(ResQ(4130));
  // Closing the window deletes the form, so it has to be created with new. The destructor calls
  // fOnDestroyWindow, which lets a holder of the pointer learn that it is gone.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* root = new QVBoxLayout(this);
  auto* src = new QHBoxLayout;
  edFromfile = new QLineEdit(this);
  edFromfile->setObjectName("edFromfile");
  btnFromfile = new QToolButton(this);
  btnFromfile->setObjectName("btnFromfile");
  btnFromfile->setText("...");
  src->addWidget(new QLabel(ResQ(4131), this));
  src->addWidget(edFromfile, 1);
  src->addWidget(btnFromfile);
  root->addLayout(src);

  auto* grid = new QGridLayout;
  const char* axes[3] = {"X", "Y", "Z"};
  // These tables hold the addresses of the members, so that one loop can create the widgets of all
  // three axes and still fill the named pointers.
  std::array<QLineEdit**, 3> shifts{&edX, &edY, &edZ};
  std::array<std::array<QLineEdit**, 2>, 3> ext{{{&MinX, &MaxX}, {&MinY, &MaxY}, {&MinZ, &MaxZ}}};
  for (int i = 0; i < 3; ++i) {
    *shifts[static_cast<size_t>(i)] = new QLineEdit("0", this);
    (*shifts[static_cast<size_t>(i)])->setObjectName(QString("ed") + axes[i]);
    grid->addWidget(new QLabel(ResQ(4132) + " " + axes[i], this), i, 0);
    grid->addWidget(*shifts[static_cast<size_t>(i)], i, 1);
    cbRot[static_cast<size_t>(i)] = new QComboBox(this);
    cbRot[static_cast<size_t>(i)]->setObjectName(QString("cbRot%1").arg(i + 1));
    cbRot[static_cast<size_t>(i)]->addItems({"X", "Y", "Z"});
    // A combo box selects its first entry when items are added to it while empty. Setting -1
    // undoes that, so the row starts without an axis, in line with the initial Axis value.
    cbRot[static_cast<size_t>(i)]->setCurrentIndex(-1);
    seAngle[static_cast<size_t>(i)] = new QDoubleSpinBox(this);
    seAngle[static_cast<size_t>(i)]->setObjectName(QString("seAngle%1").arg(i + 1));
    seAngle[static_cast<size_t>(i)]->setDecimals(8);
    seAngle[static_cast<size_t>(i)]->setRange(-1e6, 1e6);
    seAngle[static_cast<size_t>(i)]->setSingleStep(10);
    grid->addWidget(new QLabel(ResQ(4133) + QString(" %1").arg(i + 1), this), i, 2);
    grid->addWidget(cbRot[static_cast<size_t>(i)], i, 3);
    grid->addWidget(seAngle[static_cast<size_t>(i)], i, 4);
    for (int k = 0; k < 2; ++k) {
      QLineEdit*& e = *ext[static_cast<size_t>(i)][static_cast<size_t>(k)];
      e = new QLineEdit(this);
      e->setReadOnly(true);
      e->setObjectName(QString(k ? "Max" : "Min") + axes[i]);
      // The minimum takes columns 5 and 6 for its label and edit, the maximum 7 and 8.
      grid->addWidget(new QLabel(QString(k ? "max " : "min ") + axes[i], this), i, 5 + 2 * k);
      grid->addWidget(e, i, 6 + 2 * k);
    }
  }
  root->addLayout(grid);
  auto* unit = new QHBoxLayout;
  cbUnit = new QComboBox(this);
  cbUnit->setObjectName("cbUnit");
  // Entries 0 to 4 must keep the order of the table in UnitFactor. The sixth, index 5, stands for
  // the factor typed by the user.
  for (int32_t id = 4134; id <= 4139; ++id) cbUnit->addItem(ResQ(id));
  cbUnit->setCurrentIndex(0);
  lbFactor = new QLabel(ResQ(4139), this);
  lbFactor->setObjectName("lbFactor");
  edFactor = new QLineEdit("1", this);
  edFactor->setObjectName("edFactor");
  lbFactor->setEnabled(false);
  edFactor->setEnabled(false);
  bbtnConvert = new QPushButton(ResQ(4140), this);
  bbtnConvert->setObjectName("bbtnConvert");
  bbtnConvert->setEnabled(false);
  unit->addWidget(cbUnit);
  unit->addWidget(lbFactor);
  unit->addWidget(edFactor);
  unit->addStretch(1);
  unit->addWidget(bbtnConvert);
  root->addLayout(unit);

  connect(btnFromfile, &QToolButton::clicked, this, [this] {
    GuardedEvent([&] {
      std::string folder = Setting("QWGrConvASC_LastASCDir"), name;
      if (FileDialogEx(folder, name, "*.3ds", GetResText(878), "", 0, true))
        edFromfileAfterDialog((std::filesystem::path(folder) / name).string());
    });
  });
  connect(edFromfile, &QLineEdit::returnPressed, this, [this] {
    GuardedEvent([&] {
      const std::string f = Unquoted(edFromfile->text().toStdString());
      std::error_code ec;
      if (std::filesystem::is_regular_file(f, ec)) {
        SetSetting("QWGrConvASC_LastASCDir", Folder(f));
        Scene = T3DSScene();
      }
    });
  });
  connect(cbUnit, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Only the last entry uses the typed factor, so the edit and its label are enabled for index 5
    // alone.
    edFactor->setEnabled(i == 5);
    lbFactor->setEnabled(i == 5);
    ShowExtents();
  });
  connect(edFactor, &QLineEdit::returnPressed, this, [this] { ShowExtents(); });
  for (int32_t i = 0; i < 3; ++i) {
    QLineEdit* e = i == 0 ? edX : i == 1 ? edY : edZ;
    connect(e, &QLineEdit::editingFinished, this, [this, i] { ReadShift(i); });
    // Stores the axis counted from 1, so the first entry, index 0, becomes 1. No selection stays
    // -1, which Rotation skips.
    connect(cbRot[static_cast<size_t>(i)], &QComboBox::currentIndexChanged, this,
            [this, i](int k) { Axis[static_cast<size_t>(i)] = k < 0 ? -1 : k + 1; });
    connect(seAngle[static_cast<size_t>(i)], &QDoubleSpinBox::valueChanged, this,
            [this, i](double v) { Angles[static_cast<size_t>(i)] = v; });
  }
  connect(bbtnConvert, &QPushButton::clicked, this, [this] { GuardedEvent([&] { bbtnConvertClick(); }); });
}

TQWGraphConverterForm_v2::~TQWGraphConverterForm_v2() {
  if (fOnDestroyWindow) fOnDestroyWindow();
}

// On text that is no number it shows a message, puts the focus back and leaves the earlier value
// in Shift, so a conversion never uses half-read input.
bool TQWGraphConverterForm_v2::ReadShift(int32_t i) {
  QLineEdit* e = i == 0 ? edX : i == 1 ? edY : edZ;
  double v = 0;
  if (!TryStrToFloat(Trim(e->text().toStdString()), v)) {
    AppMessageDlg(GetResText(682), mtError, mbOK);
    e->setFocus();
    return false;
  }
  // The components of Shift are addressed from 1, while the rows count from 0.
  Shift(i + 1) = v;
  return true;
}

// Index 1 gives 0.01, so an extent of 250 in the file is shown as 2.5000. A typed factor that
// cannot be read counts as 1 without a message, in the display and in the conversion alike.
double TQWGraphConverterForm_v2::UnitFactor() const {
  static const double factors[5] = {1, 0.01, 0.001, 0.0254, 0.3048};
  const int i = cbUnit->currentIndex();
  if (i >= 0 && i < 5) return factors[i];
  double v = 1;
  if (!TryStrToFloat(Trim(edFactor->text().toStdString()), v)) v = 1;
  return v;
}

void TQWGraphConverterForm_v2::ShowExtents() {
  const double f = UnitFactor();
  auto show = [&](QLineEdit* e, double v) {
    // "." whatever the locale says
    char b[400];
    // In fixed notation a double has at most 309 digits before the point; with a sign, the point
    // and four decimals that makes 315 characters, so the buffer is large enough.
    const auto r = std::to_chars(b, b + sizeof b, v * f, std::chars_format::fixed, 4);
    // The limit is tested on the value before scaling, so the unit chosen has no say in whether an
    // extent is left blank.
    e->setText(std::fabs(v) >= 1e299 || r.ec != std::errc() ? QString() : QString::fromLatin1(b, int(r.ptr - b)));
  };
  show(MinX, _minx);
  show(MaxX, _maxx);
  show(MinY, _miny);
  show(MaxY, _maxy);
  show(MinZ, _minz);
  show(MaxZ, _maxz);
}

void TQWGraphConverterForm_v2::edFromfileAfterDialog(const std::string& name) {
  const std::string f = Unquoted(name);
  edFromfile->setText(QStr(f));
  std::error_code ec;
  bbtnConvert->setEnabled(std::filesystem::is_regular_file(f, ec));
  if (!bbtnConvert->isEnabled()) return;
  SetSetting("QWGrConvASC_LastASCDir", Folder(f));
  if (UpperCase(std::filesystem::path(f).extension().string()) == ".3DS") Is3DS = true;
  // If this changes the index, its handler shows the previous extents with the new unit for a
  // moment; the ShowExtents call below replaces them.
  cbUnit->setCurrentIndex(0);
  edFactor->setText("1");
  TVector3 lo, hi;
  Scene = T3DSScene();
  if (Is3DS) {
    Read3DSFile(f, Scene);
    SceneExtents(Scene, lo, hi);
  } else {
    std::string text;
    ReadWhole(f, text);
    AscExtents(text, lo, hi);
  }
  // The extents are kept as the file gives them, so a change of unit needs only ShowExtents and no
  // second reading.
  _minx = lo.x, _maxx = hi.x, _miny = lo.y, _maxy = hi.y, _minz = lo.z, _maxz = hi.z;
  ShowExtents();
  // the converter reads the file again
  Scene = T3DSScene();
}

// Combines the turns in row order, the matrix so far being the first operand, so swapping two rows
// generally changes the result. With no turn set it returns the identity.
TMatrix3 TQWGraphConverterForm_v2::Rotation() const {
  TMatrix3 A;
  Mat3Identity(A);
  for (size_t i = 0; i < 3; ++i) {
    // A row without an axis or with a zero angle contributes nothing.
    if (Axis[i] < 1 || Angles[i] == 0) continue;
    TMatrix3 R, T;
    Mat3Identity(R);
    // The angle is entered in degrees and converted to radians: 90 becomes about 1.5708.
    Mat3AxisRotation(Axis[i], R, std::acos(-1.0) * Angles[i] / 180);
    // The product goes to T first, because A is still being read as an operand.
    Mat3Mul(A, R, T);
    A = T;
  }
  return A;
}

void TQWGraphConverterForm_v2::bbtnConvertClick() {
  const std::string source = Unquoted(edFromfile->text().toStdString());
  if (source.empty()) {
    AppMessageDlg(GetResText(4141), mtError, mbOK);
    return;
  }
  // The dialog proposes the source's own folder and its name without the extension: "/a/part.3ds"
  // offers "part" in "/a/".
  std::string folder = Folder(source), name = std::filesystem::path(source).stem().string();
  if (!FileDialogEx(folder, name, "*.qcf", "", "", 0, false)) return;
  std::string target = (std::filesystem::path(folder) / name).string();
  target.erase(std::remove(target.begin(), target.end(), '"'), target.end());
  bbtnConvert->setEnabled(false);
  const bool done = Convert(source, target);
  if (done) SetSetting("QWGrConvASC_LastQWIDir", Folder(target));
  bbtnConvert->setEnabled(true);
}

// Questions about the target come before the source is read, so a refusal costs no conversion.
// Answering anything but yes to the overwrite question returns false with nothing written.
bool TQWGraphConverterForm_v2::Convert(const std::string& source, const std::string& targetName) {
  const std::string src = Unquoted(source);
  const std::string target = QcfTargetName(Unquoted(targetName));
  // as the model's save: a target that cannot be replaced (a link, a
  // read-only file) is said before anything else, an existing one asks
  std::string why = platform::WritableTarget(target);
  if (!why.empty()) {
    ShowWriteError(target, why);
    return false;
  }
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link counts as existing even if it points to
  // nothing.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
    std::string q = GetResText(563);
    // Only the first "%s" is filled in; a text without one is shown as it is.
    const size_t at = q.find("%s");
    if (at != std::string::npos) q.replace(at, 2, target);
    if (AppMessageDlg(q, mtConfirmation, mbYes | mbNo) != mrYes) return false;
  }
  std::string text;
  if (Is3DS) {
    Read3DSFile(src, Scene);
    text = Convert3DSText(Scene, Rotation(), Shift, UnitFactor());
  } else {
    std::string asc;
    // An unreadable source leaves by an exception, not by false, and at this point the target has
    // not been touched.
    if (!ReadWhole(src, asc)) throw EQWError(GetResText(4142) + " " + src);
    text = ConvertAscText(asc, UnitFactor());
  }
  // written whole or not at all: a fresh temporary beside the target that
  // follows no link, renamed over it
  if (!platform::AtomicWriteFile(target, text, &why)) {
    ShowWriteError(target, why);
    return false;
  }
  return true;
}

}  // namespace qw
