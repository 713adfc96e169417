// What a view puts on the screen as it scrolls and zooms: the window's own backing store is read
// back and compared with the picture's pixels, computed here from the formula the file was
// written with, not from the drawing code.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "platform/DibStride.h"
#include "platform/qt/View.h"

using apptest::MakeFile;

namespace {

// Appends the low byte first, as BMP fields are stored: 0x1234 becomes 34 12. Bits above the
// sixteenth are dropped.
void Put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so the four bytes come out little-endian: 54 becomes 36 00 00 00.
void Put32(std::string& s, unsigned v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A hash of the position, so that a picture shifted by any amount shows different pixels.
unsigned Mix(int x, int y) {
  // The casts come before the products, because unsigned overflow wraps while signed overflow
  // would be undefined.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
  // Folds the high bits down, since the callers use only the low byte or the lowest bit of the
  // result.
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  return h;
}

// A picture as the test knows it: its BMP file and the colour of each pixel, (x, y) from the top.
struct Picture {
  const char* name;
  int bits;
  std::function<QRgb(int, int)> colour;
  std::string file;
};

// The index must stay within 0 to 255, or the green term wraps. Index 0 gives (0, 255, 0) and 255
// gives (255, 0, 249).
QRgb PaletteColour(unsigned index) { return qRgb(index, 255 - index, (index * 7) & 255); }

// Builds the formula and the file side by side. Both must derive a pixel from the same Mix(x, y),
// or every comparison on the screen fails.
Picture MakePicture(int bits, int width, int height) {
  Picture picture{bits == 24 ? "24-bit" : bits == 8 ? "8-bit" : "1-bit", bits, {}, {}};
  // Palette entries: none for 24-bit, 256 for 8-bit, 2 for 1-bit.
  const int colours = bits == 24 ? 0 : 1 << bits;
  if (bits == 24) {
    // Red and green repeat every 256 pixels; the hash in blue still tells such a shift apart.
    picture.colour = [](int x, int y) { return qRgb(x & 255, y & 255, Mix(x, y) & 255); };
  } else {
    const unsigned mask = static_cast<unsigned>(colours - 1);
    // The mask is captured by value because the function outlives this call. In a 1-bit picture
    // the index 0 or 1 is stretched to 0 or 255, which gives two colours far apart.
    picture.colour = [mask](int x, int y) { return PaletteColour((Mix(x, y) & mask) * (mask == 1 ? 255 : 1)); };
  }
  // BMP rows are padded to a multiple of four bytes: 400 pixels at 1 bit need 50 bytes and take
  // 52.
  const auto stride = static_cast<unsigned>(DibRowStride(static_cast<std::uint64_t>(width), bits));
  // The pixels start after the 14-byte file header, the 40-byte info header and four bytes per
  // palette entry: at 54, 1078 or 62 for 24, 8 and 1 bit.
  const unsigned offset = 54 + 4 * static_cast<unsigned>(colours);
  std::string& s = picture.file;
  s = "BM";
  Put32(s, offset + stride * height);
  // Two reserved 16-bit fields, written as one zero.
  Put32(s, 0);
  Put32(s, offset);
  // Info header size, width and height. A positive height declares the rows bottom-up, which the
  // row loop below has to match.
  for (unsigned v : {40u, static_cast<unsigned>(width), static_cast<unsigned>(height)}) Put32(s, v);
  Put16(s, 1);
  Put16(s, static_cast<unsigned>(bits));
  // No compression, the size of the pixel data, the resolution in pixels per metre both ways, then
  // two zero colour counts, which stand for the full palette.
  for (unsigned v : {0u, stride * height, 2835u, 2835u, 0u, 0u}) Put32(s, v);
  for (int i = 0; i < colours; ++i) {
    // The same stretching of the 1-bit index as in the colour function, so that entry 1 holds
    // PaletteColour(255).
    const QRgb c = PaletteColour(colours == 2 ? static_cast<unsigned>(i) * 255 : static_cast<unsigned>(i));
    // A palette entry is stored as blue, green, red and a zero byte.
    s.push_back(static_cast<char>(qBlue(c)));
    s.push_back(static_cast<char>(qGreen(c)));
    s.push_back(static_cast<char>(qRed(c)));
    s.push_back(0);
  }
  // Only the order of writing is reversed: `row` still counts from the top, so Mix gets the
  // coordinates that the colour function gets.
  for (int row = height - 1; row >= 0; --row) {  // bottom-up
    // Starting from zeros leaves the padding defined and lets the 1-bit case set only the bits
    // that are one.
    std::string line(stride, '\0');
    for (int x = 0; x < width; ++x) {
      const unsigned h = Mix(x, row);
      if (bits == 24) {
        // Blue, green, red: the same three values as in the 24-bit colour function, in file order.
        line[3 * x] = static_cast<char>(h & 255);
        line[3 * x + 1] = static_cast<char>(row & 255);
        line[3 * x + 2] = static_cast<char>(x & 255);
      } else if (bits == 8) {
        line[x] = static_cast<char>(h & 255);
      } else if (h & 1) {
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
        line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
      }
    }
    s += line;
  }
  return picture;
}

// The picture as an image, for references scaled by Qt.
QImage PictureImage(const Picture& picture, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, picture.colour(x, y));
  return image;
}

// Sums the area of every paint event the viewport gets.
class PaintedArea : public QObject {
 public:
  // Returns false for each event, so the viewport still paints as usual while it is being
  // measured.
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // The rectangles of a region do not overlap, so their areas add up to the pixels to be
      // painted. The bounding rectangle could count more.
      for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) area += rect.width() * rect.height();
    }
    return false;
  }
  long long area = 0;
};

// OpenPicture sets m_view and m_area, and the other helpers need both. A test that closes the
// window must open a picture again before it uses them.
class ViewTest : public apptest::ShellTest {
 protected:
  void OpenPicture(const Picture& picture) {
    // The bit depth is part of the name, so each turn of a test's loop opens a file of its own.
    Open(MakeFile(m_dir, std::string("picture") + std::to_string(picture.bits) + ".bmp", picture.file));
    CMDIChildWnd* child = Frame().MDIGetActive();
    ASSERT_NE(child, nullptr);
    m_view = dynamic_cast<CScrollView*>(child->GetActiveView());
    ASSERT_NE(m_view, nullptr);
    m_area = static_cast<QAbstractScrollArea*>(m_view->GetWidget());
    // Lets pending layout and paint events run before a test reads sizes and scroll ranges.
    QApplication::processEvents();
  }

  // What the window's backing store holds in the viewport, after the pending paints.
  QImage Shown() {
    QApplication::processEvents();
    QWidget* window = m_area->window();
    // Grabs the whole top-level window; the viewport is then cut out at its offset within that
    // window.
    const QImage store = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    const QPoint at = m_area->viewport()->mapTo(window, QPoint(0, 0));
    return store.copy(QRect(at, m_area->viewport()->size())).convertToFormat(QImage::Format_RGB32);
  }

  // The first pixel where `shown` differs from `expected` by more than `tolerance` in a channel.
  static std::string FirstDifference(const QImage& shown, const std::function<QRgb(int, int)>& expected,
                                     int tolerance = 0) {
    // Goes row by row over what is shown, so `expected` must answer for each viewport pixel, also
    // beyond the picture. An empty string means no difference.
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb s = shown.pixel(x, y);
        const QRgb e = expected(x, y);
        if (std::abs(qRed(s) - qRed(e)) > tolerance || std::abs(qGreen(s) - qGreen(e)) > tolerance ||
            std::abs(qBlue(s) - qBlue(e)) > tolerance) {
          char text[128];
          std::snprintf(text, sizeof text, "at (%d, %d): shown #%06x, expected #%06x", x, y, s & 0xFFFFFF,
                        e & 0xFFFFFF);
          return text;
        }
      }
    }
    return "";
  }

  // The viewport shows the picture at the scroll position, where the picture reaches, and the
  // white background beyond it.
  std::string CheckAtScrollPosition(const Picture& picture, int width, int height) {
    // Taken before Shown() runs the pending events. At position (30, 22) the viewport's top-left
    // pixel must be picture pixel (30, 22).
    const CPoint position = m_view->GetScrollPosition();
    return FirstDifference(Shown(), [&](int x, int y) {
      const int px = x + position.x;
      const int py = y + position.y;
      return px < width && py < height ? picture.colour(px, py) : qRgb(255, 255, 255);
    });
  }

  // `delta` is Qt's angle in eighths of a degree: 120 is one notch, positive to scroll up. The
  // event goes straight to the viewport, at its centre, and is handled before this returns.
  void Wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(m_area->viewport()->width() / 2.0, m_area->viewport()->height() / 2.0);
    QWheelEvent wheel(at, m_area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_area->viewport(), &wheel);
  }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(m_area, key, modifiers); }

  CScrollView* m_view = nullptr;
  QAbstractScrollArea* m_area = nullptr;
};

}  // namespace

// Keys, the wheel and the thumbs move the view; after every step the pixels on the screen are
// the picture's at the scroll position, and a line step paints no more than the strip that came
// into sight.
TEST_F(ViewTest, AfterEveryScrollTheScreenShowsThePictureAtTheScrollPosition) {
  constexpr int kWidth = 1500;
  constexpr int kHeight = 1100;
  for (int bits : {24, 8, 1}) {
    const Picture picture = MakePicture(bits, kWidth, kHeight);
    SCOPED_TRACE(picture.name);
    OpenPicture(picture);
    QScrollBar* horizontal = m_area->horizontalScrollBar();
    QScrollBar* vertical = m_area->verticalScrollBar();
    // The picture must be larger than the viewport both ways, or the steps below would have
    // nowhere to go.
    ASSERT_GT(horizontal->maximum(), 0);
    ASSERT_GT(vertical->maximum(), 0);
    EXPECT_EQ(CheckAtScrollPosition(picture, kWidth, kHeight), "") << "before scrolling";

    PaintedArea painted;
    // The check above has already flushed the paints of opening, so only those caused by the key
    // are counted.
    m_area->viewport()->installEventFilter(&painted);
    Key(Qt::Key_Down);
    EXPECT_EQ(CheckAtScrollPosition(picture, kWidth, kHeight), "") << "after a line down";
    // A line is a fiftieth of the picture: 1100 / 50 = 22 pixels down, and 1500 / 50 = 30 across.
    EXPECT_EQ(vertical->value(), kHeight / 50);
    const QSize client = m_area->viewport()->size();
    EXPECT_GT(painted.area, 0);
    EXPECT_LE(painted.area, static_cast<long long>(client.width()) * (kHeight / 50))
        << "a line step painted more than its strip";
    m_area->viewport()->removeEventFilter(&painted);

    struct Step {
      const char* what;
      std::function<void()> act;
      std::function<bool()> where;  // the scroll position expected, when the step fixes it
    };
    // The order matters, as each step starts where the last one ended: the wheel goes down before
    // it goes up, and "line left" has room because ctrl+end left the horizontal bar at its
    // maximum.
    const Step steps[] = {
        {"line right", [&] { Key(Qt::Key_Right); }, [&] { return horizontal->value() == kWidth / 50; }},
        {"page down", [&] { Key(Qt::Key_PageDown); }, nullptr},
        {"wheel down", [&] { Wheel(-120); }, nullptr},
        {"wheel up", [&] { Wheel(120); }, nullptr},
        {"horizontal thumb",
         [&] {
           // A drag as the scroll bar sees it: press, two moves, release. The view has to end at
           // the last position.
           horizontal->setSliderDown(true);
           horizontal->setSliderPosition(317);
           horizontal->setSliderPosition(333);
           horizontal->setSliderDown(false);
         },
         [&] { return horizontal->value() == 333; }},
        {"vertical thumb",
         [&] {
           vertical->setSliderDown(true);
           // Counted from the maximum, which depends on the size of the window.
           vertical->setSliderPosition(vertical->maximum() - 7);
           vertical->setSliderDown(false);
         },
         [&] { return vertical->value() == vertical->maximum() - 7; }},
        {"line up", [&] { Key(Qt::Key_Up); }, nullptr},
        {"ctrl+end", [&] { Key(Qt::Key_End, Qt::ControlModifier); },
         [&] { return horizontal->value() == horizontal->maximum() && vertical->value() == vertical->maximum(); }},
        {"home", [&] { Key(Qt::Key_Home); },
         [&] { return horizontal->value() == horizontal->maximum() && vertical->value() == 0; }},
        {"end", [&] { Key(Qt::Key_End); }, [&] { return vertical->value() == vertical->maximum(); }},
        {"line left", [&] { Key(Qt::Key_Left); }, nullptr},
        {"ctrl+home", [&] { Key(Qt::Key_Home, Qt::ControlModifier); },
         [&] { return horizontal->value() == 0 && vertical->value() == 0; }},
    };
    for (const Step& step : steps) {
      const CPoint before = m_view->GetScrollPosition();
      step.act();
      const CPoint after = m_view->GetScrollPosition();
      // An empty `where` tests as false; then it is enough that the position changed.
      if (step.where) {
        EXPECT_TRUE(step.where()) << step.what << ": at " << after.x << ", " << after.y;
      } else {
        EXPECT_TRUE(before.x != after.x || before.y != after.y) << step.what << " did not scroll";
      }
      EXPECT_EQ(CheckAtScrollPosition(picture, kWidth, kHeight), "") << "after " << step.what;
    }
    Frame().MDIGetActive()->OnClose();
    apptest::ProcessDeferred();
  }
}

// Zoom by the free keys and Ctrl+wheel: 50% shows the picture smoothed down as Qt smooths it,
// 200% each pixel as a 2 x 2 block, the scroll sizes scale by the zoom, and Ctrl+0 brings back
// exactly the state the view started in.
TEST_F(ViewTest, ZoomScalesThePictureAndItsScrollSizesAndCtrlZeroRestoresTheStart) {
  constexpr int kWidth = 400;
  constexpr int kHeight = 300;
  for (int bits : {24, 8, 1}) {
    const Picture picture = MakePicture(bits, kWidth, kHeight);
    SCOPED_TRACE(picture.name);
    OpenPicture(picture);
    QScrollBar* horizontal = m_area->horizontalScrollBar();
    QScrollBar* vertical = m_area->verticalScrollBar();
    // Everything that zooming may alter, compared member by member by the defaulted operator.
    struct State {
      int hMax, vMax, hStep, vStep, hValue, vValue;
      CSize total, page, line;
      bool operator==(const State&) const = default;
    };
    auto state = [&] {
      return State{horizontal->maximum(),        vertical->maximum(),         horizontal->singleStep(),
                   vertical->singleStep(),       horizontal->value(),         vertical->value(),
                   m_view->GetDeviceTotalSize(), m_view->GetDevicePageSize(), m_view->GetDeviceLineSize()};
    };
    const State start = state();
    const QImage startShown = Shown();
    EXPECT_EQ(m_view->GetZoom(), 1.0);
    EXPECT_EQ(start.total, (CSize{kWidth, kHeight}));
    EXPECT_EQ(CheckAtScrollPosition(picture, kWidth, kHeight), "") << "at 1:1";

    // 50%: two steps down the ladder (2/3, then 1/2).
    Key(Qt::Key_Minus, Qt::ControlModifier);
    Key(Qt::Key_Minus, Qt::ControlModifier);
    // 0.5, 1.5 and 2.0 have exact binary values, so comparing for equality holds.
    ASSERT_EQ(m_view->GetZoom(), 0.5);
    EXPECT_EQ(m_view->GetDeviceTotalSize(), (CSize{kWidth / 2, kHeight / 2}));
    EXPECT_EQ(m_view->GetDevicePageSize(), (CSize{kWidth / 4, kHeight / 4}));
    EXPECT_EQ(m_view->GetDeviceLineSize(), (CSize{kWidth / 100, kHeight / 100}));
    EXPECT_EQ(m_view->GetTotalSize(), (CSize{kWidth, kHeight})) << "the sizes the view was given stay";
    const QImage half = PictureImage(picture, kWidth, kHeight)
                            .scaled(kWidth / 2, kHeight / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage shownHalf = Shown();
    // The whole reduced picture must be in sight, since FirstDifference looks only at pixels that
    // are shown. The comparison below adds no scroll position for the same reason.
    ASSERT_GE(shownHalf.width(), kWidth / 2);
    ASSERT_GE(shownHalf.height(), kHeight / 2);
    EXPECT_EQ(
        FirstDifference(
            shownHalf,
            [&](int x, int y) { return x < kWidth / 2 && y < kHeight / 2 ? half.pixel(x, y) : qRgb(255, 255, 255); },
            0),
        "")
        << "at 50%";

    // Back to 1:1: exactly the start.
    Key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(m_view->GetZoom(), 1.0);
    EXPECT_TRUE(state() == start);
    EXPECT_EQ(Shown(), startShown);

    // 200%: two steps up (3/2, then 2), round the centre.
    Key(Qt::Key_Plus, Qt::ControlModifier);
    // Plus and Equal must both zoom in, so each is used for one step.
    Key(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_EQ(m_view->GetZoom(), 2.0);
    EXPECT_EQ(m_view->GetDeviceTotalSize(), (CSize{2 * kWidth, 2 * kHeight}));
    EXPECT_EQ(m_view->GetDevicePageSize(), (CSize{kWidth, kHeight}));
    // Divided before doubling: 2 * (400 / 50) = 16 and 2 * (300 / 50) = 12.
    EXPECT_EQ(m_view->GetDeviceLineSize(), (CSize{2 * (kWidth / 50), 2 * (kHeight / 50)}));
    const QSize client = m_area->viewport()->size();
    EXPECT_EQ(horizontal->maximum(), std::max(0, 2 * kWidth - client.width()));
    EXPECT_EQ(vertical->maximum(), std::max(0, 2 * kHeight - client.height()));
    // Without a smoothing argument Qt scales by the nearest pixel, which makes each one a 2 x 2
    // block.
    const QImage twice = PictureImage(picture, kWidth, kHeight).scaled(2 * kWidth, 2 * kHeight);
    const CPoint position = m_view->GetScrollPosition();
    // The sum lets one axis stay at 0 when the zoomed picture fits in it.
    EXPECT_GT(position.x + position.y, 0) << "the zoom keeps the centre in sight";
    EXPECT_EQ(FirstDifference(Shown(),
                              [&](int x, int y) {
                                const int px = x + position.x;
                                const int py = y + position.y;
                                EXPECT_EQ(twice.pixel(px, py), picture.colour(px / 2, py / 2));
                                // Integer halving sends both columns of a block to one picture
                                // pixel: px 6 and 7 both give 3.
                                return px < 2 * kWidth && py < 2 * kHeight ? picture.colour(px / 2, py / 2)
                                                                           : qRgb(255, 255, 255);
                              }),
              "")
        << "at 200%";
    // The edges are the zoomed picture's.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(horizontal->value(), horizontal->maximum());
    EXPECT_EQ(vertical->value(), vertical->maximum());
    // Read again, because Ctrl+End has moved the view since `position` was taken.
    const CPoint corner = m_view->GetScrollPosition();
    EXPECT_EQ(FirstDifference(Shown(),
                              [&](int x, int y) {
                                const int px = x + corner.x;
                                const int py = y + corner.y;
                                return px < 2 * kWidth && py < 2 * kHeight ? picture.colour(px / 2, py / 2)
                                                                           : qRgb(255, 255, 255);
                              }),
              "")
        << "at 200%, bottom-right corner";

    // Fit: the whole picture in the view, no scroll bars.
    Key(Qt::Key_9, Qt::ControlModifier);
    // The room there is without scroll bars, which is what a fitted picture may fill.
    const QSize room = m_area->maximumViewportSize();
    const CSize fitted = m_view->GetDeviceTotalSize();
    EXPECT_LE(fitted.cx, room.width());
    EXPECT_LE(fitted.cy, room.height());
    // Only the tighter side has to fill the room, and it may fall one pixel short through
    // rounding.
    EXPECT_TRUE(fitted.cx >= room.width() - 1 || fitted.cy >= room.height() - 1);
    QApplication::processEvents();
    EXPECT_EQ(horizontal->maximum(), 0);
    EXPECT_EQ(vertical->maximum(), 0);

    // Ctrl+wheel: a notch up from 1:1 is the next step; the plain wheel still scrolls.
    Key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(state() == start);
    Wheel(120, Qt::ControlModifier);
    EXPECT_EQ(m_view->GetZoom(), 1.5);
    Wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(m_view->GetZoom(), 1.0);
    EXPECT_EQ(Shown(), startShown);
    Frame().MDIGetActive()->OnClose();
    apptest::ProcessDeferred();
  }
}

// The views of one document share one cache of converted bitmaps; a second document has its own.
TEST_F(ViewTest, ViewsOfADocumentShareOneDrawCache) {
  const Picture picture = MakePicture(24, 64, 48);
  OpenPicture(picture);
  CScrollView* first = m_view;
  // Opens a second window on the same document. m_view still points to the first view.
  Frame().OnCommand(ID_WINDOW_NEW);
  CMDIChildWnd* second = Frame().MDIGetActive();
  ASSERT_NE(second, nullptr);
  auto* other = dynamic_cast<CScrollView*>(second->GetActiveView());
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, first);
  // Compares addresses: it must be the same cache object, not merely an equal one.
  EXPECT_EQ(&other->DrawCache(), &first->DrawCache());
  Open(MakeFile(m_dir, "another.bmp", MakePicture(24, 32, 32).file));
  auto* third = dynamic_cast<CScrollView*>(Frame().MDIGetActive()->GetActiveView());
  ASSERT_NE(third, nullptr);
  // None of the windows has been closed, so the first cache's address cannot have been reused.
  EXPECT_NE(&third->DrawCache(), &first->DrawCache());
}
