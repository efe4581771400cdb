/*
 * Draws A4 documents with cairo and Pango and returns the finished PDF as a byte string. a4()
 * opens a PDF surface that writes into that string, then hands its context and a Page to the
 * caller's drawing function. Page keeps one layout and one font description for all its text, so
 * each drawing method must set whatever an earlier one may have changed. Short figures take a
 * faster path through cached glyphs and fall back to the layout when it might differ. Pictures are
 * decoded to a bounded size before being painted.
 */
#include "core/pdf.hpp"

#include <cairo-pdf.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace zelko::pdf {

// Groups the whole part in threes from the right and uses a decimal comma: "1234567.50" with GNF
// gives "1 234 567,50 GNF". MoneyTotal writes two decimals every time, so the dot is always found;
// "00" is left out.
std::string amount_text(const MoneyTotal& m, std::string_view currency) {
  // Regrouped from the plain decimal text, so that no amount has a sign to flip or a size to overflow.
  std::string text = m.to_string();
  const bool negative = text.front() == '-';
  if (negative) text.erase(0, 1);
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot), cents = text.substr(dot + 1);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  if (cents != "00") grouped += "," + cents;
  return (negative ? "-" : "") + grouped + " " + std::string(currency);
}

// "2026-12-15T06:04:05Z" becomes "15/12/2026 06:04". The parts are cut by position without being
// checked; text under 10 characters is returned as it is, and under 16 only the date is shown.
std::string date_text(const std::string& iso) {
  if (iso.size() < 10) return iso;
  std::string out = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
  if (iso.size() >= 16) out += " " + iso.substr(11, 5);
  return out;
}

std::string escape_markup(const std::string& s) {
  // GLib allocates the escaped copy, so g_free must release it once it has been copied into the
  // string.
  std::unique_ptr<char, decltype(&g_free)> e(g_markup_escape_text(s.c_str(), -1), &g_free);
  return e.get();
}

// cairo calls this with each block of PDF output; `closure` is the string a4() passed in, which
// must outlive the surface.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

Page::Page(cairo_t* cr)
    : cr_(cr),
      layout_(pango_cairo_create_layout(cr)),
      font_(pango_font_description_from_string("Sans")),
      joined_(pango_glyph_string_new()) {}
// Releases what the page made or took a reference on. The cairo context is borrowed and stays the
// caller's. Cached pieces may lack glyphs and font, when their text could not be used by piece().
Page::~Page() {
  for (auto& [face, pieces] : pieces_)
    for (auto& [text, p] : pieces) {
      if (p.glyphs) pango_glyph_string_free(p.glyphs);
      if (p.font) g_object_unref(p.font);
    }
  pango_glyph_string_free(joined_);
  pango_font_description_free(font_);
  g_object_unref(layout_);
}

double Page::text(double x, double y, double w, const std::string& markup, double size, int align) {
  return draw(x, y, w, markup, size, align, false);
}

double Page::line(double x, double y, double w, const std::string& markup, double size, int align) {
  return draw(x, y, w, markup, size, align, true);
}

// Draws with the top left corner at x, y and returns the height taken, so a caller can place what
// follows. Pango counts in 1/PANGO_SCALE of a unit, hence the conversions. Width, height and
// ellipsis are set on each call because piece() changes them on the same layout.
double Page::draw(double x, double y, double w, const std::string& markup, double size, int align, bool one_line) {
  // One description for the page: the layout copies it only when the size changes.
  pango_font_description_set_absolute_size(font_, size * PANGO_SCALE);
  pango_layout_set_font_description(layout_, font_);
  pango_layout_set_width(layout_, static_cast<int>(w * PANGO_SCALE));
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_ellipsize(layout_, one_line ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
  // With the ellipsis on, a height of 0 limits the layout to one line; text that is too long ends
  // in an ellipsis instead of wrapping.
  pango_layout_set_height(layout_, one_line ? 0 : -1);
  pango_layout_set_alignment(layout_, align == 1   ? PANGO_ALIGN_CENTER
                                      : align == 2 ? PANGO_ALIGN_RIGHT
                                                   : PANGO_ALIGN_LEFT);
  // Most cells are plain text: no markup to parse, and no attributes left from the cell before.
  if (markup.find_first_of("<&") == std::string::npos) {
    pango_layout_set_attributes(layout_, nullptr);
    pango_layout_set_text(layout_, markup.c_str(), -1);
  } else {
    pango_layout_set_markup(layout_, markup.c_str(), -1);
  }
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout_);
  int pw = 0, ph = 0;
  pango_layout_get_size(layout_, &pw, &ph);
  return static_cast<double>(ph) / PANGO_SCALE;
}

// Shapes one piece of text once for each size and weight and keeps the result. Failures are kept
// too: the entry stays without glyphs, and later calls return null without shaping again. figure()
// holds several returned pointers while asking for more, so the containers must not move their
// elements on insertion.
const Page::Piece* Page::piece(const std::string& text, double size, bool bold) {
  auto& pieces = pieces_[{size, bold}];
  if (const auto found = pieces.find(text); found != pieces.end())
    return found->second.glyphs ? &found->second : nullptr;
  Piece& p = pieces[text];
  pango_font_description_set_absolute_size(font_, size * PANGO_SCALE);
  pango_font_description_set_weight(font_, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout_, font_);
  // The description is shared and draw() sets only its size, so a bold weight left here would
  // spread to ordinary text. The layout already has its own copy.
  pango_font_description_set_weight(font_, PANGO_WEIGHT_NORMAL);
  // No width limit, so the piece is neither wrapped nor cut and its natural width is measured.
  pango_layout_set_width(layout_, -1);
  pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_height(layout_, -1);
  pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
  pango_layout_set_attributes(layout_, nullptr);
  pango_layout_set_text(layout_, text.c_str(), -1);
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, 0);
  // Several runs mean the text was split, for instance between fonts, and a piece can hold only
  // one font.
  if (!line || !line->runs || line->runs->next) return nullptr;
  const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
  // The run belongs to the layout and goes with its next text, so the glyphs are copied and the
  // font gets its own reference.
  p.glyphs = pango_glyph_string_copy(run->glyphs);
  p.font = PANGO_FONT(g_object_ref(run->item->analysis.font));
  p.width = pango_glyph_string_get_width(p.glyphs);
  int w = 0;
  pango_layout_get_size(layout_, &w, &p.height);
  p.baseline = pango_layout_get_baseline(layout_);
  return &p;
}

namespace {

// Characters the documents' Sans faces set with no kerning or ligature between them, so a figure can
// be put together from their glyphs shaped one by one (the page tests compare it with a layout).
bool loose(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '.' || c == '-' || c == '/' || c == ':';
}

}  // namespace

// Draws plain text, not markup, by joining cached pieces. "12 500 GNF" becomes single digits and
// spaces plus the word "GNF"; "A4" goes to the layout because a word touches a digit. The result
// must look as draw() would make it, so any doubtful case takes that way.
double Page::figure(double x, double y, double w, const std::string& text, double size, int align, bool bold) {
  const auto as_text = [&] {
    // draw() reads `<` and `&` as markup, so the text is escaped first.
    const std::string escaped = escape_markup(text);
    return draw(x, y, w, bold ? "<b>" + escaped + "</b>" : escaped, size, align, false);
  };
  // Split into loose characters and words; a word touching a digit or a sign could kern with it, and
  // anything outside printable ASCII goes to Pango whole.
  std::vector<const Piece*> parts;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return as_text();
    std::size_t end = i + 1;
    if (!loose(c)) {
      while (end < text.size() && !loose(text[end]) && static_cast<unsigned char>(text[end]) >= 0x20 &&
             static_cast<unsigned char>(text[end]) <= 0x7E)
        ++end;
      if ((i > 0 && text[i - 1] != ' ') || (end < text.size() && text[end] != ' ')) return as_text();
    }
    const Piece* p = piece(text.substr(i, end - i), size, bold);
    // The joined glyphs are shown with a single font, so a piece that came out in another one
    // sends the whole text to the layout.
    if (!p || (!parts.empty() && p->font != parts.front()->font)) return as_text();
    parts.push_back(p);
    i = end;
  }
  // Empty text has no piece to take a height from; the layout supplies it.
  if (parts.empty()) return as_text();
  int width = 0, glyphs = 0;
  for (const auto* p : parts) {
    width += p->width;
    glyphs += p->glyphs->num_glyphs;
  }
  // Too wide for the column: the layout can wrap it, while joined glyphs stay on one line.
  if (width > static_cast<int>(w * PANGO_SCALE)) return as_text();
  // One glyph string is reused by every figure, and resized to hold exactly this one's glyphs.
  pango_glyph_string_set_size(joined_, glyphs);
  int at = 0;
  for (const auto* p : parts) {
    std::copy_n(p->glyphs->glyphs, p->glyphs->num_glyphs, joined_->glyphs + at);
    // Clusters map glyphs to text offsets. No text goes with the drawing call, so they are simply
    // set to 0 instead of keeping old values.
    for (int g = 0; g < p->glyphs->num_glyphs; ++g) joined_->log_clusters[at + g] = 0;
    at += p->glyphs->num_glyphs;
  }
  // Placed as a layout of width `w` aligns its one line.
  const int room = static_cast<int>(w * PANGO_SCALE) - width;
  const int offset = align == 2 ? room : align == 1 ? room / 2 : 0;
  // Glyph strings are placed by their baseline, layouts by their top; adding the baseline keeps
  // the meaning of `y` the same as in draw().
  cairo_move_to(cr_, x + static_cast<double>(offset) / PANGO_SCALE,
                y + static_cast<double>(parts.front()->baseline) / PANGO_SCALE);
  pango_cairo_show_glyph_string(cr_, parts.front()->font, joined_);
  return static_cast<double>(parts.front()->height) / PANGO_SCALE;
}

void Page::rule(double x1, double x2, double y) {
  cairo_set_line_width(cr_, 0.6);
  cairo_move_to(cr_, x1, y);
  cairo_line_to(cr_, x2, y);
  cairo_stroke(cr_);
}

namespace {

// A picture is decoded at most this many pixels on its longer side: a logo is printed a few
// centimetres wide, and a small file of huge dimensions must not take the server's memory.
constexpr int kMaxPictureSide = 1200;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Straight RGBA rows (as both decoders give them) into cairo's premultiplied native-endian ARGB.
Surface surface_of(const unsigned char* rgba, int width, int height, int stride) {
  Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), &cairo_surface_destroy);
  if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS) return Surface(nullptr, &cairo_surface_destroy);
  // cairo wants a flush before its pixels are touched directly and mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(out.get());
  unsigned char* dst = cairo_image_surface_get_data(out.get());
  const int dst_stride = cairo_image_surface_get_stride(out.get());
  for (int y = 0; y < height; ++y) {
    // Rows are reached by each side's own stride, since either may pad its rows beyond width * 4
    // bytes.
    const unsigned char* from = rgba + static_cast<std::ptrdiff_t>(y) * stride;
    auto* to = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dst_stride);
    for (int x = 0; x < width; ++x, from += 4) {
      const std::uint32_t a = from[3];
      // Scales a colour by its alpha, rounded: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255
      // leaves the colour unchanged and alpha 0 gives 0.
      const auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      to[x] = (a << 24) | (pre(from[0]) << 16) | (pre(from[1]) << 8) | pre(from[2]);
    }
  }
  cairo_surface_mark_dirty(out.get());
  return out;
}

// The loader scales a large picture down before it decodes it.
void keep_small(GdkPixbufLoader* loader, int width, int height, gpointer) {
  const int side = std::max(width, height);
  if (side <= kMaxPictureSide) return;
  // A 2400 x 600 picture becomes 1200 x 300. The floor of 1 keeps a very thin one alive: 5000 x 2
  // would otherwise get a height of 0.
  gdk_pixbuf_loader_set_size(loader, std::max(1, width * kMaxPictureSide / side),
                             std::max(1, height * kMaxPictureSide / side));
}

// Only the loader of the kind the first bytes tell: no other format's loader ever reads them.
Surface decode_pixbuf(std::string_view bytes, const char* kind) {
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new_with_type(kind, nullptr),
                                                                     &g_object_unref);
  if (!loader) return Surface(nullptr, &cairo_surface_destroy);
  // Must be connected before the first write, because the signal fires while the header is being
  // read.
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(keep_small), nullptr);
  const bool read =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) != 0;
  // Closed even after a failed write, as GdkPixbufLoader expects before it is released. Closing
  // also reports data that ended too early.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != 0;
  // The loader owns this pixbuf, so it is not released here.
  GdkPixbuf* pixbuf = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) return Surface(nullptr, &cairo_surface_destroy);
  // Without alpha its rows are RGB: widened to RGBA first.
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> rgba(gdk_pixbuf_get_has_alpha(pixbuf)
                                                                 ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                                 : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0),
                                                             &g_object_unref);
  if (!rgba) return Surface(nullptr, &cairo_surface_destroy);
  // surface_of() copies the pixels, so the pixbuf and the loader can go when this returns.
  return surface_of(gdk_pixbuf_read_pixels(rgba.get()), gdk_pixbuf_get_width(rgba.get()),
                    gdk_pixbuf_get_height(rgba.get()), gdk_pixbuf_get_rowstride(rgba.get()));
}

Surface decode_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  int width = 0, height = 0;
  // Reads only the header, which gives the size needed to choose the scaling before any pixels are
  // decoded.
  if (!WebPGetInfo(data, bytes.size(), &width, &height) || width <= 0 || height <= 0)
    return Surface(nullptr, &cairo_surface_destroy);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Surface(nullptr, &cairo_surface_destroy);
  const int side = std::max(width, height);
  if (side > kMaxPictureSide) {
    config.options.use_scaling = 1;
    config.options.scaled_width = std::max(1, width * kMaxPictureSide / side);
    config.options.scaled_height = std::max(1, height * kMaxPictureSide / side);
  }
  // surface_of() expects four bytes a pixel in this order, with alpha not yet multiplied in.
  config.output.colorspace = MODE_RGBA;
  if (WebPDecode(data, bytes.size(), &config) != VP8_STATUS_OK) return Surface(nullptr, &cairo_surface_destroy);
  const auto& out = config.output;
  auto surface = surface_of(out.u.RGBA.rgba, out.width, out.height, out.u.RGBA.stride);
  // The decoder allocated this buffer; it may be freed only now that the surface has its own copy.
  WebPFreeDecBuffer(&config.output);
  return surface;
}

}  // namespace

// Chooses the decoder from the leading bytes and fits the picture into the w x h box from its top
// left corner. Returns the height drawn, or 0 when the format is unknown, decoding fails or the
// box is empty.
double Page::picture(double x, double y, double w, double h, std::string_view bytes) {
  Surface surface(nullptr, &cairo_surface_destroy);
  if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
    surface = decode_pixbuf(bytes, "png");
  else if (bytes.starts_with("\xFF\xD8\xFF"))
    surface = decode_pixbuf(bytes, "jpeg");
  else if (bytes.size() > 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP")
    surface = decode_webp(bytes);
  if (!surface) return 0;
  const double pw = cairo_image_surface_get_width(surface.get()), ph = cairo_image_surface_get_height(surface.get());
  if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0) return 0;
  // The smaller ratio keeps the proportions: 1200 x 300 in a 200 x 100 box is scaled by 1/6 and
  // stands 50 high. A small picture is enlarged in the same way.
  const double scale = std::min(w / pw, h / ph);
  // Saved and restored so that the scale and the picture as source do not affect what is drawn
  // next.
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  cairo_scale(cr_, scale, scale);
  cairo_set_source_surface(cr_, surface.get(), 0, 0);
  cairo_paint(cr_);
  cairo_restore(cr_);
  return ph * scale;
}

std::string a4(const std::string& title, const std::function<void(cairo_t*, Page&)>& draw) {
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &out, kWidth, kHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_t* cr = cairo_create(surface);
  {
    // The inner block ends the Page, and with it the Pango objects, before the context it draws on
    // is destroyed.
    Page page(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw(cr, page);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through append_bytes(), so `out` is complete only after
  // this.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace zelko::pdf
