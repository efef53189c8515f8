/*
 * Turns part of a widget, an image or the screen into a bitmap that is returned, put on the
 * clipboard or written as a BMP file. The canvas functions go through CanvasRect, which starts
 * from a black bitmap of the rectangle's size and paints the source over it, so uncovered pixels
 * stay black. The save functions settle the path first, then grab, then hand the result to
 * WriteBitmapFile, whose refusal of a null bitmap turns an empty rectangle into false.
 */
#include "foundation/forms/window_capture.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "platform/files.h"

namespace qw {

std::string LastBitmapName;

namespace {

// A width or height of zero or less gives a null image, which callers test before opening a
// painter on it.
QImage BlankBitmap(const QRect& Rect) {
  QImage img(std::max(0, Rect.width()), std::max(0, Rect.height()), QImage::Format_RGB32);
  img.fill(Qt::black);
  return img;
}

// the bitmap file of the dialog's choice; false when cancelled
bool ChooseBitmapFile(std::string& path) {
  std::string folder = ObjectsFolder;
  std::string name = LastBitmapName.empty() ? JoinFolderFile(ObjectsFolder, CurrentObjectName) : LastBitmapName;
  if (!ChooseSaveFile(folder, name, "*.bmp")) return false;
  // Reached only after acceptance, so cancelling keeps the earlier name; a later failed write does
  // not undo it.
  LastBitmapName = name;
  path = JoinFolderFile(folder, name);
  return true;
}

void ToClipboard(const QImage& img) {
  // Without a GUI application there is no clipboard to use, so the copy is dropped silently.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setImage(img);
}

}  // namespace

QImage CanvasRect(QWidget* Canvas, const QRect& Rect) {
  QImage img = BlankBitmap(Rect);
  if (!Canvas || img.isNull()) return img;
  QPixmap part = Canvas->grab(Rect);
  QPainter p(&img);
  p.drawPixmap(0, 0, part);
  return img;
}

QImage CanvasRect(const QImage& Canvas, const QRect& Rect) {
  QImage img = BlankBitmap(Rect);
  if (img.isNull()) return img;
  QPainter p(&img);
  p.drawImage(QPoint(0, 0), Canvas, Rect);
  return img;
}

void CopyRectToClipboard(QWidget* Canvas, const QRect& Rect) { ToClipboard(CanvasRect(Canvas, Rect)); }
void CopyRectToClipboard(const QImage& Canvas, const QRect& Rect) { ToClipboard(CanvasRect(Canvas, Rect)); }
void CopyCanvasToClipboard(QWidget* Canvas, const QRect& Rect) { CopyRectToClipboard(Canvas, Rect); }
void CopyCanvasToClipboard(const QImage& Canvas, const QRect& Rect) { CopyRectToClipboard(Canvas, Rect); }

bool WriteBitmapFile(const QImage& Bitmap, const std::string& FileName) {
  if (Bitmap.isNull() || FileName.empty()) return false;
  // Encoding into memory first means a failed encoding never touches the existing file.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!Bitmap.save(&buffer, "BMP")) return false;
  return platform::AtomicWriteFile(FileName, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool SaveControlBitmap(QWidget* Control, const std::string& FileName) {
  if (!Control) return false;
  std::string path = FileName;
  if (path.empty() && !ChooseBitmapFile(path)) return false;
  // the window repaints before it is copied
  QCoreApplication::processEvents();
  // The size is read after the events ran, so a resize handled there is included.
  return WriteBitmapFile(CanvasRect(Control, QRect(0, 0, Control->width(), Control->height())), path);
}

bool SaveCanvasBitmap(QWidget* Canvas, const QRect& Rect, const std::string& FileName) {
  if (!Canvas) return false;
  std::string path = FileName;
  if (path.empty() && !ChooseBitmapFile(path)) return false;
  QCoreApplication::processEvents();
  return WriteBitmapFile(CanvasRect(Canvas, Rect), path);
}

bool SaveCanvasBitmap(const QImage& Canvas, const QRect& Rect, const std::string& FileName) {
  std::string path = FileName;
  if (path.empty() && !ChooseBitmapFile(path)) return false;
  // An image already holds its pixels, so no events are processed here.
  return WriteBitmapFile(CanvasRect(Canvas, Rect), path);
}

QImage CaptureScreenRect(const QRect& Rect) {
  QImage img = BlankBitmap(Rect);
  if (img.isNull() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return img;
  QScreen* screen = QGuiApplication::screenAt(Rect.topLeft());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return img;
  // grabWindow takes coordinates of the screen, not of the desktop
  QPoint local = Rect.topLeft() - screen->geometry().topLeft();
  // With a screen starting at (1920, 0), a Rect at (2000, 50) is grabbed from (80, 50).
  QPixmap shot = screen->grabWindow(0, local.x(), local.y(), Rect.width(), Rect.height());
  QPainter p(&img);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawPixmap(0, 0, shot);
  return img;
}

}  // namespace qw
