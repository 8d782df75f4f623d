// Paints every PNG resource of the program and writes them as a C++ table (and as files to look at).
// Usage: tul_res_gen OUTPUT.cpp PNG_FOLDER
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

using Painter = std::function<void(QPainter&, int w, int h)>;

// One image to make: Render calls paint once on a canvas of w by h, and main uses id as map key,
// array name suffix and file name. Two jobs with the same id would leave only the later image.
struct Job {
    int id;
    int w;
    int h;
    bool alpha;  // transparent background instead of opaque white
    Painter paint;
};

// Besides being the ink for symbols on coloured faces, this white is the canvas fill that Render
// uses for jobs without alpha.
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 178, 255);
const QColor kDarkBlue(0, 121, 255);
const QColor kLightBlue(102, 209, 255);
const QColor kGrey(180, 180, 180);
const QColor kDarkGrey(110, 118, 125);
const QColor kGreen(0, 227, 154);
const QColor kOrange(240, 131, 0);
const QColor kRed(227, 0, 1);

// Blends from top in the first row to bottom in the last. With 80 rows and red going from 255 to
// 238, row 40 has t = 40/79 = 0.506 and red 246. Only red, green and blue are blended, so the
// result is opaque.
void VGradient(QPainter& p, QRect r, QColor top, QColor bottom) {
    // Row by row, so that every column is exactly equal.
    for (int y = 0; y < r.height(); ++y) {
        // Dividing by height - 1 makes the last row reach t = 1 exactly; a single row has no such
        // divisor and takes the top colour.
        double t = r.height() > 1 ? double(y) / (r.height() - 1) : 0.0;
        QColor c(qRound(top.red() + (bottom.red() - top.red()) * t), qRound(top.green() + (bottom.green() - top.green()) * t),
                 qRound(top.blue() + (bottom.blue() - top.blue()) * t));
        p.fillRect(QRect(r.left(), r.top() + y, r.width(), 1), c);
    }
}

// Round caps lengthen a stroke by half its width at both ends, and they turn drawPoint into a
// round dot as wide as the pen, which some symbols below rely on.
QPen Pen(QColor c, double width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// ---- symbols, drawn into a square of side s at (x, y) ----

void Exclamation(QPainter& p, QRectF r, QColor c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The triangle has its tip at the middle of the top edge and its base along the full bottom
    // edge of r.
    QPainterPath tri;
    tri.moveTo(r.center().x(), r.top());
    tri.lineTo(r.right(), r.bottom());
    tri.lineTo(r.left(), r.bottom());
    tri.closeSubpath();
    p.drawPath(tri);
    p.setBrush(kWhite);
    // The mark is measured in twelfths of the width. For r of 48 x 44 at (6, 8), u is 4: the bar
    // is 6.4 wide and runs from y 22.5 to 38.4, and the dot of radius 4 starts at 41.4, which
    // leaves a gap of 3.
    double cx = r.center().x(), u = r.width() / 12;
    p.drawRoundedRect(QRectF(cx - u * 0.8, r.top() + r.height() * 0.33, u * 1.6, r.height() * 0.36), u * 0.8, u * 0.8);
    p.drawEllipse(QPointF(cx, r.bottom() - r.height() * 0.15), u, u);
}

void CrossCircle(QPainter& p, QRectF r, QColor c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
    // Taking 30% off all four sides leaves the middle 40%. In a 48 pixel disc the cross spans 19.2
    // pixels, and its tips with their round caps end about 16 from the centre, well within the
    // radius of 24.
    QRectF in = r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
    p.setPen(Pen(kWhite, r.width() / 10));
    p.drawLine(in.topLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomLeft());
}

void CheckCircle(QPainter& p, QRectF r, QColor c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
    p.setPen(Pen(kWhite, r.width() / 10));
    QPainterPath tick;
    tick.moveTo(r.left() + r.width() * 0.27, r.top() + r.height() * 0.52);
    tick.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
    tick.lineTo(r.left() + r.width() * 0.74, r.top() + r.height() * 0.36);
    // drawPath fills open paths too, so the disc's brush is cleared and only the stroke of the
    // tick is drawn.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// All positions are fractions of the canvas, painted back to front: the shackle, then the body
// over its ends, then the keyhole over the body.
void Padlock(QPainter& p, int w, int h) {
    p.setPen(Pen(kDarkGrey, 6));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so 0
    // to 180 * 16 is the upper half. It ends at 0.18 + 0.4 / 2 = 0.38 of the height, where the two
    // legs take over.
    p.drawArc(QRectF(w * 0.22, h * 0.18, w * 0.56, h * 0.4), 0, 180 * 16);
    p.drawLine(QPointF(w * 0.22, h * 0.38), QPointF(w * 0.22, h * 0.48));
    p.drawLine(QPointF(w * 0.78, h * 0.38), QPointF(w * 0.78, h * 0.48));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    // The body begins at 0.46 of the height while the legs reach 0.48, so it hides their round
    // ends; drawing it first would leave them visible.
    p.drawRoundedRect(QRectF(w * 0.08, h * 0.46, w * 0.84, h * 0.4), 5, 5);
    p.setBrush(kWhite);
    // Both radii come from w, which keeps the hole round on a canvas that isn't square. The slot
    // below starts inside the circle, so the two join without a seam.
    p.drawEllipse(QPointF(w * 0.5, h * 0.62), w * 0.08, w * 0.08);
    p.drawRect(QRectF(w * 0.46, h * 0.63, w * 0.08, h * 0.12));
}

void Logo(QPainter& p, int, int h) {
    // A ring, a chevron and three bars: the maker's mark in white.
    p.setPen(Pen(kWhite, 2.6));
    // The shapes are laid out from the height alone. With h = 18 the ring covers x 2 to 16, the
    // chevron 20 to 32, and the bars start at 37, 50 and 63, so the canvas has to be at least h +
    // 55 = 73 wide.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 2, h - 4, h - 4));
    p.drawPolyline(QPolygonF({QPointF(h + 2, 3), QPointF(h + 8, h - 3), QPointF(h + 14, 3)}));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    // The top moves down by as much as the height shrinks, so the bars share the bottom edge h -
    // 3: for h = 18 their heights are 12, 10 and 8 and they end at 15.
    for (int i = 0; i < 3; ++i) p.drawRect(QRectF(h + 19 + i * 13, 3 + i * 2, 10, h - 6 - i * 2));
}

// Toolbar glyphs, drawn in colour c inside r.
enum class Glyph { Network, Renew, Power, Reset, Led, Globe, Chip, Key, Cloud, Wand, Rescan, Save, Gear, Info, Export, Search };

// Glyphs are laid out on a 10 by 10 grid whose unit comes from the width only, so r should be
// square. A 34 pixel square gives u = 3.4 and strokes of 3.06. The painter keeps the pen and brush
// set here, so callers must set their own before drawing further.
void DrawGlyph(QPainter& p, Glyph g, QRectF r, QColor c) {
    const double u = r.width() / 10;
    p.setPen(Pen(c, u * 0.9));
    p.setBrush(Qt::NoBrush);
    const QPointF m = r.center();
    switch (g) {
    case Glyph::Network:
        p.drawRect(QRectF(m.x() - 2 * u, r.top() + u, 4 * u, 3 * u));
        p.drawLine(QPointF(m.x(), r.top() + 4 * u), QPointF(m.x(), r.top() + 6 * u));
        p.drawLine(QPointF(r.left() + u, r.top() + 6 * u), QPointF(r.right() - u, r.top() + 6 * u));
        // The outer boxes are centred one unit in from the sides and are two units wide, so their
        // outlines lie right on the edges of r.
        for (double x : {r.left() + u, m.x(), r.right() - u}) p.drawRect(QRectF(x - u, r.top() + 7 * u, 2 * u, 2 * u));
        break;
    case Glyph::Renew:
    case Glyph::Rescan:
        // The arc starts at 40 degrees and spans 280, ending at 320, so the opening faces right.
        // The two lines after it form the arrow head near its upper end; Rescan differs from Renew
        // only by the small centre circle.
        p.drawArc(r.adjusted(u * 1.5, u * 1.5, -u * 1.5, -u * 1.5), 40 * 16, 280 * 16);
        p.drawLine(QPointF(r.right() - 2 * u, r.top() + 2 * u), QPointF(r.right() - 2 * u, r.top() + 4.2 * u));
        p.drawLine(QPointF(r.right() - 2 * u, r.top() + 4.2 * u), QPointF(r.right() - 4.2 * u, r.top() + 4.2 * u));
        if (g == Glyph::Rescan) p.drawEllipse(m, u, u);
        break;
    case Glyph::Power:
        // Starting at 120 degrees and spanning 300 ends at 420, which is 60, so the opening is the
        // top 60 degrees, where the vertical stroke comes in.
        p.drawArc(r.adjusted(u * 1.5, u * 1.8, -u * 1.5, -u * 1.2), 120 * 16, 300 * 16);
        p.drawLine(QPointF(m.x(), r.top() + u), QPointF(m.x(), m.y()));
        break;
    case Glyph::Reset:
        // A negative span runs clockwise: from the top through right and bottom to the left, which
        // leaves the upper left quarter open for the wings of the arrow head.
        p.drawArc(r.adjusted(u * 1.5, u * 1.5, -u * 1.5, -u * 1.5), 90 * 16, -270 * 16);
        p.drawLine(QPointF(m.x(), r.top() + 1.5 * u), QPointF(m.x() - 2 * u, r.top() + 0.3 * u));
        p.drawLine(QPointF(m.x(), r.top() + 1.5 * u), QPointF(m.x() - 2 * u, r.top() + 2.8 * u));
        break;
    case Glyph::Led:
        p.drawEllipse(QRectF(m.x() - 2.5 * u, r.top() + u, 5 * u, 5 * u));
        p.drawLine(QPointF(m.x() - 1.5 * u, r.top() + 7 * u), QPointF(m.x() + 1.5 * u, r.top() + 7 * u));
        p.drawLine(QPointF(m.x() - u, r.top() + 8.5 * u), QPointF(m.x() + u, r.top() + 8.5 * u));
        break;
    case Glyph::Globe:
        p.drawEllipse(r.adjusted(u, u, -u, -u));
        // The same height with a narrower width, 3.6 units against 8, makes this ellipse read as
        // meridians inside the outer circle.
        p.drawEllipse(r.adjusted(3.2 * u, u, -3.2 * u, -u));
        p.drawLine(QPointF(r.left() + u, m.y()), QPointF(r.right() - u, m.y()));
        break;
    case Glyph::Chip:
        p.drawRect(QRectF(m.x() - 3 * u, m.y() - 2 * u, 6 * u, 5 * u));
        p.drawLine(QPointF(m.x(), m.y() + 1.5 * u), QPointF(m.x(), r.top() + u));
        p.drawLine(QPointF(m.x(), r.top() + u), QPointF(m.x() - 1.5 * u, r.top() + 2.5 * u));
        p.drawLine(QPointF(m.x(), r.top() + u), QPointF(m.x() + 1.5 * u, r.top() + 2.5 * u));
        break;
    case Glyph::Key:
        p.drawEllipse(QRectF(r.left() + u, m.y() - 2 * u, 4 * u, 4 * u));
        p.drawLine(QPointF(r.left() + 5 * u, m.y()), QPointF(r.right() - u, m.y()));
        p.drawLine(QPointF(r.right() - 2 * u, m.y()), QPointF(r.right() - 2 * u, m.y() + 2 * u));
        p.drawLine(QPointF(r.right() - 3.5 * u, m.y()), QPointF(r.right() - 3.5 * u, m.y() + 1.5 * u));
        break;
    case Glyph::Cloud: {
        QPainterPath cl;
        cl.addEllipse(QRectF(r.left() + u, m.y() - u, 4 * u, 4 * u));
        cl.addEllipse(QRectF(m.x() - 2 * u, r.top() + 1.5 * u, 5 * u, 5 * u));
        cl.addEllipse(QRectF(r.right() - 4.5 * u, m.y() - u, 3.5 * u, 4 * u));
        // simplified() merges the three overlapping ellipses into one outline; stroking the raw
        // path would also show the arcs inside the cloud.
        p.drawPath(cl.simplified());
        break;
    }
    case Glyph::Wand:
        p.drawLine(QPointF(r.left() + 2 * u, r.bottom() - 2 * u), QPointF(r.right() - 3 * u, r.top() + 3 * u));
        // These are quarter turns in radians, giving four short rays around a point just beyond
        // the end of the stick.
        for (double a : {0.0, 1.57, 3.14, 4.71})
            p.drawLine(QPointF(r.right() - 2 * u, r.top() + 2 * u),
                       QPointF(r.right() - 2 * u + 1.2 * u * std::cos(a), r.top() + 2 * u + 1.2 * u * std::sin(a)));
        break;
    case Glyph::Save:
        p.drawRect(r.adjusted(1.5 * u, 1.5 * u, -1.5 * u, -1.5 * u));
        // Both inner boxes are flush with the frame, this one at 1.5 units from the top and the
        // next at 8.5, so they share its lines.
        p.drawRect(QRectF(m.x() - 2 * u, r.top() + 1.5 * u, 4 * u, 2.5 * u));
        p.drawRect(QRectF(m.x() - 2.5 * u, m.y() + u, 5 * u, 2.5 * u));
        break;
    case Glyph::Gear:
        p.drawEllipse(m, 2.2 * u, 2.2 * u);
        for (int i = 0; i < 8; ++i) {
            // Eight teeth stand 45 degrees apart. They start at 2.8 units, where their round caps
            // still touch the stroked hub of radius 2.2, and with caps they end at 4.45, inside
            // the half width of 5.
            double a = i * 3.14159 / 4;
            p.drawLine(QPointF(m.x() + 2.8 * u * std::cos(a), m.y() + 2.8 * u * std::sin(a)),
                       QPointF(m.x() + 4 * u * std::cos(a), m.y() + 4 * u * std::sin(a)));
        }
        break;
    case Glyph::Info:
        p.drawEllipse(r.adjusted(u, u, -u, -u));
        p.drawLine(QPointF(m.x(), m.y() - 0.5 * u), QPointF(m.x(), m.y() + 2.5 * u));
        // The dot gets its size from the pen, 0.9 units across, and needs the round cap to be
        // round.
        p.drawPoint(QPointF(m.x(), m.y() - 2.3 * u));
        break;
    case Glyph::Export:
        p.drawLine(QPointF(m.x(), r.top() + u), QPointF(m.x(), m.y() + u));
        p.drawLine(QPointF(m.x(), m.y() + u), QPointF(m.x() - 2 * u, m.y() - u));
        p.drawLine(QPointF(m.x(), m.y() + u), QPointF(m.x() + 2 * u, m.y() - u));
        // An open polyline, so the tray has no top edge and the arrow can point into it.
        p.drawPolyline(QPolygonF({QPointF(r.left() + u, m.y() + u), QPointF(r.left() + u, r.bottom() - u),
                                  QPointF(r.right() - u, r.bottom() - u), QPointF(r.right() - u, m.y() + u)}));
        break;
    case Glyph::Search:
        p.drawEllipse(QRectF(r.left() + 1.5 * u, r.top() + 1.5 * u, 5 * u, 5 * u));
        // The ring's edge on this diagonal is at about 5.77 units, so a handle starting at 6
        // touches it once the stroke width is added.
        p.drawLine(QPointF(r.left() + 6 * u, r.top() + 6 * u), QPointF(r.right() - 1.5 * u, r.bottom() - 1.5 * u));
        break;
    }
}

// ---- composite pieces ----

// Skinned button face: a rounded face on white, white corners show through.
Painter ButtonFace(QColor face, bool innerFrame, QColor border = QColor()) {
    // The settings are captured by value because the painter runs later, in Render, when this call
    // has long returned. References to the parameters would dangle; the other painter factories
    // follow the same rule.
    return [=](QPainter& p, int w, int h) {
        // A default QColor is invalid, which is how callers ask for a face without an outline.
        p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
        p.setBrush(face);
        // With antialiasing, a 1 pixel pen centred on 0.5 covers the pixel from 0 to 1 exactly. On
        // whole coordinates the line would blur over two pixels.
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 4, 4);
        if (innerFrame) {
            p.setPen(QPen(QColor(235, 248, 255), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(2.5, 2.5, w - 5.0, h - 5.0), 3, 3);
        }
    };
}

// Toolbar button (72 x 61): state 0 normal, 1 pressed, 2 hover, 3 disabled; unsaved adds a badge.
Painter ToolButton(Glyph g, int state, bool unsaved = false) {
    // state indexes both colour tables directly, so it must stay within 0 to 3.
    return [=](QPainter& p, int w, int h) {
        const QColor bg[] = {kWhite, QColor(210, 236, 250), QColor(232, 246, 255), kWhite};
        const QColor fg[] = {kBlue, kDarkBlue, kBlue, kGrey};
        p.fillRect(0, 0, w, h, bg[state]);
        if (state == 1 || state == 2) {
            p.setPen(QPen(kLightBlue, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 5, 5);
        }
        double s = 34;
        // Pressing moves the glyph one pixel right and down. On 72 x 61 its corner is at (19,
        // 13.5), and at (20, 14.5) when pressed.
        DrawGlyph(p, g, QRectF((w - s) / 2 + (state == 1 ? 1 : 0), (h - s) / 2 + (state == 1 ? 1 : 0), s, s), fg[state]);
        if (unsaved) {
            // Painted last, so the badge lies over the glyph's upper right corner: it covers x 50
            // to 62 and y 8 to 20 on a 72 x 61 button.
            p.setPen(Qt::NoPen);
            p.setBrush(kOrange);
            p.drawEllipse(QPointF(w - 16, 14), 6, 6);
        }
    };
}

// State 0 paints only the glyph and keeps the canvas behind it, 1 puts it on dark blue and 2 on
// light blue. state indexes a table of three colours, so 3 isn't allowed here as it is for
// ToolButton.
Painter SmallButton(Glyph g, int state) {
    return [=](QPainter& p, int w, int h) {
        // Next to white: the main window keys pure white out of its buttons' images.
        const QColor nearWhite(254, 254, 254);
        const QColor fg[] = {nearWhite, QColor(200, 235, 255), nearWhite};
        if (state > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(state == 1 ? kDarkBlue : kLightBlue);
            p.drawRoundedRect(QRectF(0, 0, w, h), 4, 4);
        }
        // The shorter side sets the glyph size and the rest is split evenly: 40 x 30 gives a 24
        // pixel square at (8, 3).
        double s = std::min(w, h) - 6;
        DrawGlyph(p, g, QRectF((w - s) / 2, (h - s) / 2, s, s), fg[state]);
    };
}

// Device kinds 0..6 (26 x 20); mark 0 none, 1 green LED (locator), 2 blue upload (newer firmware).
Painter DeviceImage(int kind, int mark) {
    // The device shapes use fixed coordinates made for 26 x 20; only the marks follow w and h, and
    // they are painted last so that they lie on top.
    return [=](QPainter& p, int w, int h) {
        p.setPen(QPen(kDarkGrey, 1));
        switch (kind) {
        case 0:
            p.setBrush(QColor(230, 233, 236));
            p.drawRoundedRect(QRectF(3.5, 2.5, 18, 15), 2, 2);
            // The arc, the slanted line from its right end and the dot below together form a
            // question mark.
            p.setPen(Pen(kDarkGrey, 1.8));
            p.drawArc(QRectF(9, 5, 7, 6), 0, 180 * 16);
            p.drawLine(QPointF(16, 8), QPointF(12.5, 12));
            p.drawPoint(QPointF(12.5, 15));
            break;
        case 1:  // switch
            p.setBrush(QColor(225, 230, 235));
            p.drawRect(QRectF(1.5, 6.5, 22, 8));
            p.setBrush(kGreen);
            // Five ports with a step of 4 run from 3.5 to 21.5, inside the box that ends at 23.5.
            for (int i = 0; i < 5; ++i) p.drawRect(QRectF(3.5 + i * 4, 9.5, 2, 2));
            break;
        case 2:  // access point
        case 3:  // access point, badged
            p.setBrush(kWhite);
            p.drawEllipse(QRectF(2.5, 7.5, 20, 9));
            p.setBrush(kBlue);
            p.drawEllipse(QPointF(12.5, 12), 1.6, 1.6);
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(6, 1, 13, 9), 30 * 16, 120 * 16);
            // The badge takes the upper right corner and ends at y 8.5, while the marks below
            // begin at 13 or lower, so a badged device can carry a mark as well.
            if (kind == 3) {
                p.setPen(Qt::NoPen);
                p.setBrush(kGreen);
                p.drawEllipse(QPointF(20, 5), 3.5, 3.5);
            }
            break;
        case 4:  // grey box appliance
            p.setBrush(QColor(160, 166, 172));
            p.drawRect(QRectF(2.5, 4.5, 20, 12));
            p.setBrush(QColor(210, 214, 218));
            p.drawRect(QRectF(4.5, 6.5, 16, 2));
            break;
        case 5:  // box with red ends
            p.setBrush(QColor(235, 238, 240));
            p.drawRect(QRectF(4.5, 5.5, 16, 10));
            p.setBrush(kRed);
            p.drawRect(QRectF(1.5, 5.5, 3, 10));
            p.drawRect(QRectF(20.5, 5.5, 3, 10));
            break;
        default:  // router with four antennas
            p.setBrush(QColor(70, 80, 90));
            p.drawRoundedRect(QRectF(2.5, 11.5, 20, 6), 2, 2);
            p.setPen(Pen(QColor(70, 80, 90), 1.5));
            // The tops are spaced 5.5 apart and the feet 5, so the antennas fan out slightly: feet
            // at 5, 10, 15 and 20, tops at 4, 9.5, 15 and 20.5.
            for (int i = 0; i < 4; ++i) p.drawLine(QPointF(5 + i * 5, 11), QPointF(4 + i * 5.5, 2));
            break;
        }
        if (mark == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 200, 60));
            p.drawEllipse(QPointF(w - 3.5, h - 3.5), 3, 3);
        } else if (mark == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(kDarkBlue);
            // A 7 x 7 tile in the lower right corner. The three strokes after it make an upward
            // arrow whose tip is 5.5 above the bottom edge.
            p.drawRect(QRectF(w - 7, h - 7, 7, 7));
            p.setPen(Pen(kWhite, 1.2));
            p.drawLine(QPointF(w - 3.5, h - 1.5), QPointF(w - 3.5, h - 5.5));
            p.drawLine(QPointF(w - 3.5, h - 5.5), QPointF(w - 5.5, h - 3.5));
            p.drawLine(QPointF(w - 3.5, h - 5.5), QPointF(w - 1.5, h - 3.5));
        }
    };
}

// Tick boxes: 0 empty, 1 ticked (blue, white tick), 2 grey, 3 grey ticked, 4 filled.
Painter TickBox(int kind) {
    return [=](QPainter& p, int w, int h) {
        // The outline ends one pixel short of the right and bottom edges: at 13 x 13 the frame
        // covers pixels 0 to 11, and the last row and column keep the background.
        QRectF r(0.5, 0.5, w - 2.0, h - 2.0);
        QColor border = kind >= 2 && kind <= 3 ? kGrey : kDarkGrey;
        QColor fill = kind == 1 || kind == 4 ? kBlue : kind == 2 || kind == 3 ? QColor(225, 225, 225) : QColor(252, 252, 252);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRect(r);
        if (kind == 1 || kind == 3) {
            p.setPen(Pen(kind == 1 ? kWhite : QColor(140, 140, 140), 1.6));
            // The tick scales with the box; at 14 x 14 it goes from (3.1, 7) down to (5.9, 9.8)
            // and up to (10.6, 3.9).
            p.drawPolyline(QPolygonF({QPointF(w * 0.22, h * 0.5), QPointF(w * 0.42, h * 0.7), QPointF(w * 0.76, h * 0.28)}));
        }
    };
}

Painter Arrow(bool up) {
    return [=](QPainter& p, int w, int h) {
        p.setPen(Qt::NoPen);
        p.setBrush(kDarkGrey);
        // Dividing by 2.0 keeps the half pixel of an odd width, so the tip of a 13 pixel arrow is
        // at 6.5, exactly in the middle.
        QPolygonF tri = up ? QPolygonF({QPointF(w / 2.0, h * 0.25), QPointF(w - 2.0, h * 0.75), QPointF(2.0, h * 0.75)})
                           : QPolygonF({QPointF(2.0, h * 0.25), QPointF(w - 2.0, h * 0.25), QPointF(w / 2.0, h * 0.75)});
        p.drawPolygon(tri);
    };
}

Painter Dots(std::vector<QColor> colours) {
    return [=](QPainter& p, int, int h) {
        p.setPen(Qt::NoPen);
        for (size_t i = 0; i < colours.size(); ++i) {
            p.setBrush(colours[i]);
            // Centres start at 13 and step by 15. One dot is centred in a 26 pixel image, and two,
            // at 13 and 28, leave equal margins in a 41 pixel one; a longer list needs a wider
            // canvas.
            p.drawEllipse(QPointF(13 + 15.0 * i, h / 2.0), 5.5, 5.5);
        }
    };
}

// Serial Number button (88 x 28): 0 light grey, 1 dark grey, 2 pressed, 3 normal white.
Painter SerialButton(int state) {
    return [=](QPainter& p, int w, int h) {
        // The pressed face moves by 2 in both directions. The size of w - 3 leaves room for that:
        // at a width of 88 the outline then ends at 2.5 + 85 + 0.5 = 88.
        int off = state == 2 ? 2 : 0;
        QColor face = state == 0 ? QColor(236, 238, 240) : state == 1 ? QColor(150, 155, 160) : state == 2 ? QColor(230, 244, 252) : kWhite;
        QColor ink = state == 0 ? kGrey : state == 1 ? kWhite : state == 2 ? kLightBlue : kBlue;
        p.setPen(QPen(state == 3 ? kBlue : kGrey, 1));
        p.setBrush(face);
        p.drawRoundedRect(QRectF(off + 0.5, off + 0.5, w - 3.0, h - 3.0), 4, 4);
        // Subtracting 24 for a 22 pixel glyph makes up for the face being off the canvas centre:
        // on 88 x 28 both face and glyph are centred on (43, 13).
        DrawGlyph(p, Glyph::Key, QRectF(off + (w - 24) / 2.0, off + (h - 24) / 2.0, 22, 22), ink);
    };
}

// Search field piece (5 x 30): part 0 left, 1 middle, 2 right; focused draws a blue border.
Painter SearchPiece(int part, bool focused) {
    return [=](QPainter& p, int w, int h) {
        QColor border = focused ? kBlue : QColor(193, 206, 214);
        p.fillRect(0, 0, w, h, kWhite);
        p.fillRect(0, 0, w, 1, border);
        p.fillRect(0, h - 1, w, 1, border);
        // Only the end pieces get a side line. The columns of the middle piece are all equal, so
        // it can be stretched sideways without a visible change.
        if (part == 0) p.fillRect(0, 0, 1, h, border);
        if (part == 2) p.fillRect(w - 1, 0, 1, h, border);
    };
}

// Main window background: blue top band with the logo, grey side bar, light work area.
void MainBackground(QPainter& p, int w, int h) {
    // Painted back to front: the light fill covers everything and the later rectangles replace
    // parts of it. The gradient takes rows 50 to 129, so the separator at 130 follows without a
    // gap.
    p.fillRect(0, 0, w, h, QColor(244, 246, 248));
    p.fillRect(0, 0, w, 50, kBlue);
    p.fillRect(0, 50, 145, h - 50, QColor(228, 233, 237));
    VGradient(p, QRect(145, 50, w - 145, 80), kWhite, QColor(238, 241, 243));
    p.fillRect(145, 130, w - 145, 1, QColor(193, 206, 214));
    p.save();
    // Logo draws from the origin, so the origin is moved; 16 centres its 18 rows in the band of
    // 50. save and restore keep the shift from reaching later drawing.
    p.translate(25, 16);
    Logo(p, 77, 18);
    p.restore();
}

void BottomBand(QPainter& p, int w, int h) {
    // The bar's width and colour and the separator colour repeat those of MainBackground, so the
    // two pictures line up when set one above the other. Change them together.
    p.fillRect(0, 0, 145, h, QColor(228, 233, 237));
    p.fillRect(145, 0, w - 145, 1, QColor(193, 206, 214));
    VGradient(p, QRect(145, 1, w - 145, h - 1), QColor(248, 249, 250), QColor(221, 226, 231));
}

// Builds the full list of images. The order is free, since main sorts by id, but ids must be
// unique, and the loops below fill ranges that lie close together, so adding a variant to one can
// run into the next.
std::vector<Job> Jobs() {
    std::vector<Job> j;
    auto add = [&](int id, int w, int h, bool alpha, Painter p) { j.push_back({id, w, h, alpha, std::move(p)}); };
    add(3001, 77, 18, true, Logo);
    add(3002, 1, 50, false, [](QPainter& p, int w, int h) { p.fillRect(0, 0, w, h, kBlue); });
    add(3042, 10, 188, false, [](QPainter& p, int w, int h) { VGradient(p, QRect(0, 0, w, h), kWhite, QColor(238, 241, 243)); });
    add(3044, 10, 53, false, [](QPainter& p, int w, int h) {
        p.fillRect(0, 0, w, 1, QColor(193, 206, 214));
        VGradient(p, QRect(0, 1, w, h - 1), QColor(248, 249, 250), QColor(221, 226, 231));
    });
    add(3026, 60, 60, false, [](QPainter& p, int w, int h) { Exclamation(p, QRectF(6, 8, w - 12, h - 16), kOrange); });
    add(3027, 60, 60, false, [](QPainter& p, int w, int h) { CrossCircle(p, QRectF(6, 6, w - 12, h - 12), kRed); });
    add(3028, 60, 60, false, [](QPainter& p, int w, int h) { CheckCircle(p, QRectF(6, 6, w - 12, h - 12), kGreen); });
    add(3025, 60, 110, false, Padlock);
    add(3043, 64, 64, true, [](QPainter& p, int w, int h) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), 12, 12);
        DrawGlyph(p, Glyph::Network, QRectF(10, 10, w - 20, h - 20), kWhite);
    });
    // Dialog buttons: normal, pressed, hover, disabled, focused.
    const QColor faces[] = {kBlue, kDarkBlue, kLightBlue, kGrey, kBlue};
    // The two widths use neighbouring ranges, 3029 to 3033 and 3034 to 3038. Entry 4 has the same
    // blue as entry 0 and differs only by the inner frame.
    for (int i = 0; i < 5; ++i) {
        add(3029 + i, 91, 28, false, ButtonFace(faces[i], i == 4));
        add(3034 + i, 117, 28, false, ButtonFace(faces[i], i == 4));
    }
    // Light buttons of the language dialog: normal, pressed, hover (stretched by their dialog).
    add(3039, 40, 27, false, ButtonFace(QColor(250, 251, 252), false, QColor(193, 206, 214)));
    add(3040, 40, 27, false, ButtonFace(QColor(221, 226, 231), false, QColor(150, 165, 175)));
    add(3041, 40, 27, false, ButtonFace(QColor(236, 246, 252), false, kLightBlue));
    // Device type images: kinds 0..6, then the LED-marked and the upload-marked variants.
    add(3003, 26, 20, false, DeviceImage(0, 0));
    // Three ids per kind, so kind 2 with mark 1 is 3004 + 3 + 1 = 3008. The last, kind 6 with mark
    // 2, is 3021, right before the tick boxes at 3022.
    for (int kind = 1; kind <= 6; ++kind)
        for (int mark = 0; mark < 3; ++mark) add(3004 + (kind - 1) * 3 + mark, 26, 20, false, DeviceImage(kind, mark));
    add(3022, 13, 13, false, TickBox(0));
    add(3023, 13, 13, false, TickBox(1));
    add(3024, 13, 13, false, TickBox(2));
    add(3122, 13, 13, false, Arrow(true));
    add(3123, 13, 13, false, Arrow(false));
    for (int k = 0; k < 5; ++k) add(3136 + k, 14, 14, false, TickBox(k));
    const QColor light(215, 218, 221), dark(120, 126, 132);
    add(3124, 26, 20, false, Dots({light}));
    add(3125, 26, 20, false, Dots({dark}));
    add(3126, 26, 20, false, Dots({kGreen}));
    add(3127, 26, 20, false, Dots({kBlue}));
    add(3128, 41, 20, false, Dots({dark, dark}));
    add(3129, 41, 20, false, Dots({kGreen, dark}));
    add(3130, 41, 20, false, Dots({dark, kBlue}));
    add(3131, 41, 20, false, Dots({kGreen, kBlue}));
    for (int s = 0; s < 4; ++s) add(3132 + s, 88, 28, false, SerialButton(s));
    // Toolbar: four looks per button.
    const std::pair<int, Glyph> tools[] = {{3046, Glyph::Network}, {3050, Glyph::Renew}, {3054, Glyph::Power},
                                           {3058, Glyph::Led},     {3062, Glyph::Globe}, {3066, Glyph::Chip},
                                           {3070, Glyph::Key},     {3074, Glyph::Cloud}, {3078, Glyph::Wand},
                                           {3082, Glyph::Rescan},  {3086, Glyph::Save},  {3094, Glyph::Gear},
                                           {3098, Glyph::Reset}};
    // Each entry holds the id of state 0 and the states follow it, so Reset when pressed is 3098 +
    // 1 = 3099. The jump from 3086 to 3094 leaves 3090 to 3093 for the badged Save button added
    // after this loop.
    for (auto [first, glyph] : tools)
        for (int s = 0; s < 4; ++s) add(first + s, 72, 61, false, ToolButton(glyph, s));
    for (int s = 0; s < 4; ++s) add(3090 + s, 72, 61, false, ToolButton(Glyph::Save, s, true));
    for (int s = 0; s < 3; ++s) {
        add(3102 + s, 30, 30, true, SmallButton(Glyph::Info, s));
        add(3105 + s, 30, 30, true, SmallButton(Glyph::Export, s));
        add(3108 + s, 40, 30, true, SmallButton(Glyph::Search, s));
    }
    add(3111, 1, 28, false, [](QPainter& p, int w, int h) { p.fillRect(0, 0, w, h, QColor(102, 209, 255)); });
    for (int part = 0; part < 3; ++part) {
        add(3112 + part, 5, 30, false, SearchPiece(part, false));
        add(3115 + part, 5, 30, false, SearchPiece(part, true));
    }
    add(3120, 1016, 661, false, MainBackground);
    add(3121, 1016, 34, false, BottomBand);
    // This row equals the rows of MainBackground below its separator, so repeating it downwards
    // continues that picture.
    add(3119, 1016, 1, false, [](QPainter& p, int w, int h) {
        p.fillRect(0, 0, 145, h, QColor(228, 233, 237));
        p.fillRect(145, 0, w - 145, h, QColor(244, 246, 248));
    });
    // This column equals those of MainBackground right of its side bar, so repeating it sideways
    // continues the picture; a change to the bands there belongs here too.
    add(3118, 1, 661, false, [](QPainter& p, int w, int h) {
        p.fillRect(0, 0, w, h, QColor(244, 246, 248));
        p.fillRect(0, 0, w, 50, kBlue);
        VGradient(p, QRect(0, 50, w, 80), kWhite, QColor(238, 241, 243));
        p.fillRect(0, 130, w, 1, QColor(193, 206, 214));
    });
    return j;
}

// Runs one job on a fresh canvas and returns the finished image as PNG bytes held in memory.
QByteArray Render(const Job& job) {
    QImage img(job.w, job.h, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be filled before painting, also where the
    // result is to be transparent.
    img.fill(job.alpha ? QColor(0, 0, 0, 0) : kWhite);
    {
        // The inner block ends the painter before the image is saved, so that all drawing is
        // finished and the image is no longer being painted on.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        job.paint(p, job.w, job.h);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

// Renders all jobs, then writes the PNG files and the C++ table. Returns 2 for missing arguments,
// 1 when the table can't be opened or fully written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp PNG_FOLDER\n", argv[0]);
        return 2;
    }
    // The map orders the output by id, so the generated table doesn't depend on the order of the
    // jobs.
    std::map<int, QByteArray> images;
    for (const Job& job : Jobs()) images[job.id] = Render(job);
    // The generated source needs this header for more than the type: a const object at namespace
    // scope is local to its file unless an earlier extern declaration, as in the header, gives it
    // external linkage.
    std::string out = "// Generated by tul_res_gen: the program's PNG resources.\n#include \"res/ResourceTable.h\"\n\nnamespace res {\n";
    for (auto& [id, bytes] : images) {
        QImage::fromData(bytes).save(QString("%1/%2.png").arg(argv[2]).arg(id));
        out += "static const unsigned char kPng" + std::to_string(id) + "[] = {";
        for (int i = 0; i < bytes.size(); ++i) {
            if (i % 20 == 0) out += "\n";
            // char may be signed, so without the cast the first byte of a PNG, 137, could be
            // written as -119, which an unsigned char array rejects in braces.
            out += std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
        }
        out += "};\n";
    }
    out += "\nconst PngResource kPngResources[] = {\n";
    for (auto& [id, bytes] : images)
        out += "    {" + std::to_string(id) + ", kPng" + std::to_string(id) + ", sizeof(kPng" + std::to_string(id) + ")},\n";
    out += "};\nconst std::size_t kPngResourceCount = " + std::to_string(images.size()) + ";\n\n} // namespace res\n";
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // counts because buffered data may only reach the disk here.
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
