#pragma once
// Capture of a window, a part of a canvas or of the screen into bitmaps, the
// clipboard or a bitmap file (".bmp").
//
// Rectangles are Qt's: QRect(x, y, w, h) covers w x h pixels, right() and
// bottom() included. A rectangle given by its left, top, right and bottom
// edges with the right and bottom edges outside becomes
// QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).
#include <QImage>
#include <QRect>

#include <string>

class QWidget;

namespace qw {

// the file name last chosen for a saved bitmap (empty: none yet)
extern std::string LastBitmapName;

// a bitmap of Rect's size receives that part of the canvas and goes to the clipboard
void CopyRectToClipboard(QWidget* Canvas, const QRect& Rect);
void CopyRectToClipboard(const QImage& Canvas, const QRect& Rect);
// the same operation under the name the animation window uses
void CopyCanvasToClipboard(QWidget* Canvas, const QRect& Rect);
void CopyCanvasToClipboard(const QImage& Canvas, const QRect& Rect);

// Saves the client area of Control as a bitmap file. With an empty FileName
// the user chooses one (ChooseSaveFile with "*.bmp" in the objects folder,
// proposing the last chosen name or the current object's name), and the
// choice is remembered. Pending events are processed first so that the
// window repaints. False when cancelled or when the file cannot be written
// (the old file then stays).
bool SaveControlBitmap(QWidget* Control, const std::string& FileName);
// the same for a rectangle of a canvas, its right and bottom pixels included
bool SaveCanvasBitmap(QWidget* Canvas, const QRect& Rect, const std::string& FileName);
bool SaveCanvasBitmap(const QImage& Canvas, const QRect& Rect, const std::string& FileName);

// a new bitmap of Rect's size with the screen contents at Rect's top left
// (black where the screen gives nothing); the caller owns it
QImage CaptureScreenRect(const QRect& Rect);

// the part Rect of the canvas as a bitmap of exactly Rect's size
QImage CanvasRect(QWidget* Canvas, const QRect& Rect);
QImage CanvasRect(const QImage& Canvas, const QRect& Rect);
// writes a bitmap file atomically; false on failure
bool WriteBitmapFile(const QImage& Bitmap, const std::string& FileName);

}  // namespace qw
