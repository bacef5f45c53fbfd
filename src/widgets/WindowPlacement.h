#pragma once

// Where windows go on the screen.
//
// The rules are plain functions of the work area, the window's own size and the frame the
// window manager draws around it, so that a window lands in the same place whatever order
// the window system's events come in. The frame is only known once the window manager has
// framed the window, and what the platform reports on the way there can be absurd: a frame
// smaller than the window (read while the manager's frame was still 1x1) or as big as the
// screen. Every rule takes the frame through SaneFrameMargins, and keeps the framed window
// inside the area, so that no report can put a window off the screen.
//
// KeepPlaced applies a rule to a real window, at once and again whenever its frame turns
// out different.

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

// The widest side of a window manager's frame we believe: title bars of scaled desktops
// stay well below it.
inline constexpr int MaxFrameSide = 64;

// The frame as reported, each side brought into 0..MaxFrameSide.
QMargins SaneFrameMargins(const QMargins &reported);
// The size of the window with a sane version of that frame around it.
QSize FramedSize(const QSize &client, const QMargins &reportedFrame);

// Where a frame of this size goes to lie inside the area, moved as little as possible;
// one larger than the area shows its top-left corner.
QPoint KeptInside(const QRect &area, const QSize &framed, const QPoint &topLeft);

// The placement codes of Alinha_Form for a frame of this size: horizontal 1 left,
// 2 centre, 3 right; vertical 1 top, 2 centre, 3 bottom; other codes keep the coordinate
// of `current`.
QPoint AlignedPosition(const QRect &area, const QSize &framed, int horizontal, int vertical,
                       const QPoint &current);

// A frame of this size in the middle of the area (rounded towards its top-left).
QPoint CentredPosition(const QRect &area, const QSize &framed);

// The login window: its frame at the bottom-right corner of the work area, then 15 pixels
// in from the right and from the bottom, and never outside the area.
QPoint LoginWindowPosition(const QRect &area, const QSize &client, const QMargins &reportedFrame);

// Two windows of the same kind must not land on each other: a further one goes
// CascadeStep pixels right and down per place already taken.
inline constexpr int CascadeStep = 30;
// The first free place for a frame of this size, counted in steps from `first`: a place is
// taken when one of `taken` (the frames' top-left corners of the windows of the same kind
// already open or on their way) lies within a step of it. Only places that keep the whole
// frame inside the area count; when every one is taken the places are used again in turn.
int CascadeSlot(const QRect &area, const QSize &framed, const QPoint &first,
                const QList<QPoint> &taken);
// The place of that slot, inside the area.
QPoint CascadePosition(const QRect &area, const QSize &framed, const QPoint &first, int slot);

// The frame the window manager reports for the window now, made sane; none while it has
// not framed the window.
QMargins FrameOf(const QWidget *window);

// The frame's top-left corner for the window's size and its frame.
using PlacementRule = std::function<QPoint(const QSize &client, const QMargins &frame)>;
// Places the top-level window by the rule now, and again each time its (sane) frame turns
// out different from the one it was last placed with: when the window manager frames it,
// or changes its frame. A window the user moved stays where they put it. A later call
// replaces the rule.
void KeepPlaced(QWidget *window, PlacementRule rule);
