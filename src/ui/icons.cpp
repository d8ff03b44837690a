/*
 * Turns a fixed table of named SVG path strings into polylines and serves them by name. A Parser
 * walks one string once and keeps the pen, the start of the current subpath and the last curve
 * control point. Each command letter goes to command(), which flattens curves and arcs into fixed
 * numbers of samples. A moveto, a closepath or the end of the data pushes the current subpath into
 * the icon. IconSet parses every table entry on the first call to iconSet() and keeps the results
 * in a read-only map that findIcon and iconNames share.
 */
#include "ui/icons.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace quill::ui {
namespace {

// The drawings. Stroke-only, so every shape reads at 14 px as well as 24.
struct NamedPath {
  // Lookup key for findIcon and the entry iconNames reports.
  std::string_view name;
  std::string_view data;
};

// Table order is the order iconNames returns; each entry is parsed once when the set is built.
constexpr NamedPath kIcons[] = {
    {"terminal",
     "M4.5 4.5h15a1.5 1.5 0 0 1 1.5 1.5v12a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18V6a1.5 1.5 "
     "0 0 1 1.5-1.5z"
     "M7 9.5l3 2.5-3 2.5M12.5 15h4.5"},
    {"distros",
     "M12 3.5l8.5 4.25L12 12 3.5 7.75z M3.5 12.25L12 16.5l8.5-4.25 M3.5 16.25L12 20.5l8.5-4.25"},
    {"install",
     "M12 3.5v11 M7.5 10.5L12 15l4.5-4.5 M4 16.5v2A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 "
     "1.5-1.5v-2"},
    {"backup",
     "M3.5 4.5h17v4h-17z M5 8.5v10A1.5 1.5 0 0 0 6.5 20h11a1.5 1.5 0 0 0 1.5-1.5v-10 M10 12.5h4"},
    {"settings",
     "M18.83 10.47L21.12 10.81L21.12 13.19L18.83 13.53L17.91 15.75L19.29 17.61L17.61 19.29L15.75 "
     "17.91"
     "L13.53 18.83L13.19 21.12L10.81 21.12L10.47 18.83L8.25 17.91L6.39 19.29L4.71 17.61L6.09 15.75"
     "L5.17 13.53L2.88 13.19L2.88 10.81L5.17 10.47L6.09 8.25L4.71 6.39L6.39 4.71L8.25 6.09L10.47 "
     "5.17"
     "L10.81 2.88L13.19 2.88L13.53 5.17L15.75 6.09L17.61 4.71L19.29 6.39L17.91 8.25Z"
     "M15 12a3 3 0 1 1-6 0a3 3 0 1 1 6 0z"},
    {"sliders",
     "M4 7h9 M19 7h1 M4 17h3 M13 17h7 M18 7a2.5 2.5 0 1 1-5 0a2.5 2.5 0 1 1 5 0z"
     "M12 17a2.5 2.5 0 1 1-5 0a2.5 2.5 0 1 1 5 0z"},
    {"sidebar",
     "M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z M9.5 4v16"},
    {"palette",
     "M12 3a9 9 0 1 0 0 18c1.1 0 1.7-.8 1.7-1.7 0-.5-.2-.9-.5-1.2-.3-.3-.5-.7-.5-1.2 0-.9.8-1.7 "
     "1.7-1.7"
     "H16.5a4.5 4.5 0 0 0 4.5-4.5C21 6.6 17 3 12 3z"
     "M8.5 10.5a1 1 0 1 1-2 0a1 1 0 1 1 2 0z M11.5 7a1 1 0 1 1-2 0a1 1 0 1 1 2 0z"
     "M16 7.5a1 1 0 1 1-2 0a1 1 0 1 1 2 0z"},
    {"wrench",
     "M14.5 3.8a5 5 0 0 0-4.3 6.7L3.9 16.8a2.2 2.2 0 0 0 3.1 3.1l6.3-6.3a5 5 0 0 0 6.7-4.3"
     "l-3.1 3.1-2.8-.7-.7-2.8z"},
    {"globe",
     "M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0z M3 12h18 M12 3c2.4 2.5 3.6 5.5 3.6 9s-1.2 6.5-3.6 9"
     "M12 3c-2.4 2.5-3.6 5.5-3.6 9s1.2 6.5 3.6 9"},
    {"actions", "M13 3L5 13.5h6.5L10.5 21l8.5-10.5h-6.5z"},
    {"refresh", "M19.5 12a7.5 7.5 0 1 1-2.2-5.3 M19.5 4v4.5H15"},
    {"plus", "M12 5v14 M5 12h14"},
    {"search", "M17 10.5a6.5 6.5 0 1 1-13 0a6.5 6.5 0 1 1 13 0z M15.3 15.3L20 20"},
    {"play", "M7.5 5v14l11.5-7z"},
    {"stop", "M7.5 6.5h9a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1v-9a1 1 0 0 1 1-1z"},
    {"more",
     "M6.9 12a.9.9 0 1 1-1.8 0a.9.9 0 1 1 1.8 0z M12.9 12a.9.9 0 1 1-1.8 0a.9.9 0 1 1 1.8 0z"
     "M18.9 12a.9.9 0 1 1-1.8 0a.9.9 0 1 1 1.8 0z"},
    {"folder",
     "M3.5 7A1.5 1.5 0 0 1 5 5.5h4l2 2h8A1.5 1.5 0 0 1 20.5 9v8.5A1.5 1.5 0 0 1 19 19H5a1.5 1.5 0 "
     "0 1-1.5-1.5z"},
    {"code", "M8 7.5L3.5 12 8 16.5 M16 7.5l4.5 4.5-4.5 4.5 M13.5 5l-3 14"},
    {"star",
     "M12 3.6L14.29 9.44L20.56 9.82L15.71 13.81L17.29 19.88L12 16.5L6.71 19.88L8.29 13.81L3.44 "
     "9.82L9.71 9.44Z"},
    {"trash",
     "M4 7h16 M10 11v6 M14 11v6 M6 7l.9 11.6A1.5 1.5 0 0 0 8.4 20h7.2a1.5 1.5 0 0 0 1.5-1.4L18 7 "
     "M9 7V4.5h6V7"},
    {"power", "M12 3.5v8 M7.2 6.3a7.5 7.5 0 1 0 9.6 0"},
    {"chevron", "M9.5 6l6 6-6 6"},
    {"chevron-down", "M6 9.5l6 6 6-6"},
    {"arrow-left", "M19 12H5 M11 6l-6 6 6 6"},
    {"edit", "M4 20h4L19 9l-4-4L4 16z M13 7l4 4"},
    {"check", "M5 12.5l4.5 4.5L19 7.5"},
    {"copy", "M9 9h10.5v11.5H9z M15 9V4.5H4.5V15H9"},
    {"close", "M6.5 6.5l11 11 M17.5 6.5l-11 11"},
    {"load", "M3 12h4l3-7 4 14 3-7h4"},
    {"info", "M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0z M12 11v5.5 M12 7.75v.01"},
    {"alert", "M12 3.5l9.5 16.5h-19z M12 10v4.5 M12 17.25v.01"},
    {"moon", "M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z"},
    {"sun",
     "M16 12a4 4 0 1 1-8 0a4 4 0 1 1 8 0z M18.5 12L20.8 12 M16.6 16.6L18.22 18.22 M12 18.5L12 20.8"
     "M7.4 16.6L5.78 18.22 M5.5 12L3.2 12 M7.4 7.4L5.78 5.78 M12 5.5L12 3.2 M16.6 7.4L18.22 5.78"},
    {"system",
     "M4.5 4.5h15A1.5 1.5 0 0 1 21 6v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 15.5V6a1.5 1.5 "
     "0 0 1 1.5-1.5z"
     "M8.5 20.5h7 M12 17v3.5"},
    // Window controls for the custom title bar.
    {"window-minimize", "M6 12h12"},
    {"window-maximize", "M6.5 6.5h11v11h-11z"},
    {"window-restore", "M6 9h9v9H6z M9 9V6h9v9h-3"},
};

// Holds the read position and pen state for a single string; parseSvgPath makes a new one per
// call, so parses share nothing.
class Parser {
 public:
  explicit Parser(std::string_view d) : d_(d) {}

  // A letter sets the current command, and a number with no letter before it repeats that command,
  // with a repeated moveto turning into lineto: "M1 2 3 4" gives a moveto to (1,2), then a lineto
  // to (3,4). A number before any letter fails, and so do numbers after a closepath. At the end,
  // the open subpath is kept by finishPath(false).
  Result<Icon> run() {
    char cmd = 0;
    while (true) {
      skipSeparators();
      if (pos_ >= d_.size()) break;
      char c = d_[pos_];
      if (std::isalpha(static_cast<unsigned char>(c))) {
        cmd = c;
        ++pos_;
      } else if (cmd == 0) {
        return fail("path data must start with a command", ErrorKind::InvalidArgument);
      } else if (cmd == 'M') {
        cmd = 'L';  // numbers after a moveto continue as lineto
      } else if (cmd == 'm') {
        cmd = 'l';
      } else if (cmd == 'Z' || cmd == 'z') {
        return fail("numbers after closepath", ErrorKind::InvalidArgument);
      }
      // A failing command ends the parse, so a bad string yields an error and no partial icon.
      if (auto st = command(cmd); !st) return std::unexpected(st.error());
    }
    finishPath(false);
    return std::move(icon_);
  }

 private:
  // Whitespace and commas are interchangeable, and any run of them counts as one separator.
  void skipSeparators() {
    while (pos_ < d_.size() &&
           (std::isspace(static_cast<unsigned char>(d_[pos_])) || d_[pos_] == ','))
      ++pos_;
  }

  // from_chars stops at the first character that cannot continue the number, so "1.5-1.5" reads as
  // 1.5 then -1.5, and ".5.5" reads as .5 twice. No digits, or a value out of range, fails.
  Result<float> number() {
    skipSeparators();
    const char* begin = d_.data() + pos_;
    const char* end = d_.data() + d_.size();
    float v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc{} || ptr == begin)
      return fail("bad number in path data", ErrorKind::InvalidArgument);
    pos_ += static_cast<std::size_t>(ptr - begin);
    return v;
  }

  // Reads exactly one character, so packed flags such as "11" read as two flags.
  Result<bool> flag() {
    skipSeparators();
    if (pos_ < d_.size() && (d_[pos_] == '0' || d_[pos_] == '1')) return d_[pos_++] == '1';
    return fail("bad arc flag in path data", ErrorKind::InvalidArgument);
  }

  // Any path holding at least one point is kept; current_ is reset either way so the next subpath
  // starts empty.
  void finishPath(bool closed) {
    if (current_.points.size() >= 1) {
      current_.closed = closed;
      icon_.paths.push_back(std::move(current_));
    }
    current_ = {};
  }

  // Seeding an empty path with the pen lets drawing resume after a closepath, which empties
  // current_, from the subpath start.
  void lineTo(Vec2 p) {
    if (current_.points.empty()) current_.points.push_back(pen_);
    current_.points.push_back(p);
    pen_ = p;
  }

  // Samples the Bernstein form at t = 1/12 … 1, skipping t = 0 because the pen is already the last
  // point. c2 is kept for a following S.
  void cubicTo(Vec2 c1, Vec2 c2, Vec2 p) {
    if (current_.points.empty()) current_.points.push_back(pen_);
    Vec2 p0 = pen_;
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
      float t = static_cast<float>(i) / kSteps, u = 1 - t;
      current_.points.push_back(p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) +
                                p * (t * t * t));
    }
    pen_ = p;
    lastControl_ = c2;
  }

  // Raises the quadratic to a cubic whose controls lie two-thirds of the way from each end toward
  // c. It then overwrites the c2 that cubicTo stored with c, so a following T mirrors the
  // quadratic control.
  void quadTo(Vec2 c, Vec2 p) {
    Vec2 p0 = pen_;
    cubicTo(p0 + (c - p0) * (2.f / 3), p + (c - p) * (2.f / 3), p);
    lastControl_ = c;
  }

  // SVG arc from the pen to p (endpoint parameterisation, SVG 1.1 F.6.5).
  void arcTo(float rx, float ry, float angleDeg, bool large, bool sweep, Vec2 p) {
    Vec2 p0 = pen_;
    // A zero radius or an arc that ends where it starts degrades to a straight line.
    if (rx == 0 || ry == 0 || (p0.x == p.x && p0.y == p.y)) {
      lineTo(p);
      return;
    }
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    const double phi = angleDeg * std::numbers::pi / 180, cs = std::cos(phi), sn = std::sin(phi);
    // Rotates half the chord by -phi into the ellipse's own axes.
    const double dx = (p0.x - p.x) / 2.0, dy = (p0.y - p.y) / 2.0;
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    double rx2 = double(rx) * rx, ry2 = double(ry) * ry;
    const double lambda = x1 * x1 / rx2 + y1 * y1 / ry2;
    // Radii too small to reach the endpoint are scaled up by sqrt(lambda) until the ellipse just
    // spans it. For example, rx = ry = 1 with endpoints 4 apart horizontally gives x1 = 2 and
    // lambda = 4, so both radii become 2.
    if (lambda > 1) {
      rx = static_cast<float>(rx * std::sqrt(lambda));
      ry = static_cast<float>(ry * std::sqrt(lambda));
      rx2 = double(rx) * rx;
      ry2 = double(ry) * ry;
    }
    double num = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
    double den = rx2 * y1 * y1 + ry2 * x1 * x1;
    // The den == 0 guard and the clamp at 0 keep rounding from producing a NaN.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Of the two possible centres, this sign picks the one the flags ask for.
    if (large == sweep) coef = -coef;
    const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
    const double cx = cs * cx1 - sn * cy1 + (p0.x + p.x) / 2.0;
    const double cy = sn * cx1 + cs * cy1 + (p0.y + p.y) / 2.0;
    auto angle = [](double ux, double uy, double vx, double vy) {
      return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // Forces the sweep to run clockwise or counter-clockwise as the sweep flag says, adding or
    // removing a full turn.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    if (current_.points.empty()) current_.points.push_back(pen_);
    // One segment per 15 degrees (pi/12), with at least 2: a half circle (delta = pi) gives 12
    // points.
    int steps =
        std::max(2, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 12))));
    for (int i = 1; i <= steps; ++i) {
      double t = theta1 + delta * i / steps;
      double ex = rx * std::cos(t), ey = ry * std::sin(t);
      current_.points.push_back(
          {static_cast<float>(cs * ex - sn * ey + cx), static_cast<float>(sn * ex + cs * ey + cy)});
    }
    // Replaces the last sample with the exact endpoint so rounding does not leave a gap before the
    // next command.
    current_.points.back() = p;
    pen_ = p;
  }

  // A lower-case letter is relative. base is taken once from the pen, so every point of one
  // relative command is measured from the same pen. From pen (10,10), "c1 0 2 0 3 0" gives
  // controls (11,10) and (12,10) and ends at (13,10).
  Status command(char cmd) {
    const bool rel = std::islower(static_cast<unsigned char>(cmd));
    const Vec2 base = rel ? pen_ : Vec2{};
    auto point = [&]() -> Result<Vec2> {
      QUILL_ASSIGN_OR_RETURN(float x, number());
      QUILL_ASSIGN_OR_RETURN(float y, number());
      return Vec2{x, y} + base;
    };
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
    // Any command other than a curve clears the stored control, so a later S or T uses the pen as
    // its first control.
    if (upper != 'C' && upper != 'S' && upper != 'Q' && upper != 'T')
      lastControl_ = {kNoControl, kNoControl};
    switch (upper) {
      // Ends the previous subpath as open; pen and subpath start both move here.
      case 'M': {
        QUILL_ASSIGN_OR_RETURN(Vec2 p, point());
        finishPath(false);
        pen_ = start_ = p;
        current_.points.push_back(p);
        return ok();
      }
      case 'L': {
        QUILL_ASSIGN_OR_RETURN(Vec2 p, point());
        lineTo(p);
        return ok();
      }
      case 'H': {
        QUILL_ASSIGN_OR_RETURN(float x, number());
        lineTo({rel ? pen_.x + x : x, pen_.y});
        return ok();
      }
      case 'V': {
        QUILL_ASSIGN_OR_RETURN(float y, number());
        lineTo({pen_.x, rel ? pen_.y + y : y});
        return ok();
      }
      case 'C': {
        QUILL_ASSIGN_OR_RETURN(Vec2 c1, point());
        QUILL_ASSIGN_OR_RETURN(Vec2 c2, point());
        QUILL_ASSIGN_OR_RETURN(Vec2 p, point());
        cubicTo(c1, c2, p);
        return ok();
      }
      case 'S': {
        Vec2 c1 = reflected();
        QUILL_ASSIGN_OR_RETURN(Vec2 c2, point());
        QUILL_ASSIGN_OR_RETURN(Vec2 p, point());
        cubicTo(c1, c2, p);
        return ok();
      }
      case 'Q': {
        QUILL_ASSIGN_OR_RETURN(Vec2 c, point());
        QUILL_ASSIGN_OR_RETURN(Vec2 p, point());
        quadTo(c, p);
        return ok();
      }
      case 'T': {
        Vec2 c = reflected();
        QUILL_ASSIGN_OR_RETURN(Vec2 p, point());
        quadTo(c, p);
        return ok();
      }
      case 'A': {
        QUILL_ASSIGN_OR_RETURN(float rx, number());
        QUILL_ASSIGN_OR_RETURN(float ry, number());
        QUILL_ASSIGN_OR_RETURN(float rot, number());
        QUILL_ASSIGN_OR_RETURN(bool large, flag());
        QUILL_ASSIGN_OR_RETURN(bool sweep, flag());
        QUILL_ASSIGN_OR_RETURN(Vec2 p, point());
        arcTo(rx, ry, rot, large, sweep, p);
        return ok();
      }
      // The pen returns to the subpath start, and the path is flagged closed without appending
      // that point again.
      case 'Z': {
        pen_ = start_;
        finishPath(true);
        return ok();
      }
      default: return fail(std::string("unknown path command ") + cmd, ErrorKind::InvalidArgument);
    }
  }

  // Mirrors the last control through the pen: with pen (10,10) and last control (8,6), the result
  // is (12,14).
  Vec2 reflected() const {
    if (lastControl_.x == kNoControl) return pen_;
    return pen_ * 2 - lastControl_;
  }

  // Sentinel far outside the grid; only the x part is tested.
  static constexpr float kNoControl = -1e30f;
  std::string_view d_;
  std::size_t pos_ = 0;
  Vec2 pen_{}, start_{};
  Vec2 lastControl_{kNoControl, kNoControl};
  IconPath current_;
  Icon icon_;
};

// The transparent std::less<> lets findIcon search with a string_view without building a string.
// Keys view the table's literals, which live for the whole program.
struct IconSet {
  std::map<std::string_view, Icon, std::less<>> icons;
  std::vector<std::string_view> names;
  IconSet() {
    for (const NamedPath& n : kIcons) {
      // The drawings are fixed data, checked by the tests; a drawing that did
      // not parse would simply be missing.
      if (auto icon = parseSvgPath(n.data)) icons.emplace(n.name, std::move(*icon));
      // The name is recorded even when parsing failed, so a listed name can still make findIcon
      // return nullptr.
      names.push_back(n.name);
    }
  }
};

// The function-local static is built on the first call, and C++ runs that initialisation once even
// when several threads call together.
const IconSet& iconSet() {
  static const IconSet set;
  return set;
}

}  // namespace

Result<Icon> parseSvgPath(std::string_view data) { return Parser(data).run(); }

// The pointer refers into the static set and stays valid for the life of the program; it is
// nullptr for an unknown or unparsed name.
const Icon* findIcon(std::string_view name) {
  const auto& set = iconSet();
  auto it = set.icons.find(name);
  return it == set.icons.end() ? nullptr : &it->second;
}

// Names in table order.
std::span<const std::string_view> iconNames() { return iconSet().names; }

}  // namespace quill::ui
