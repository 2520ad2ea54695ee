/*
 * Serves the gdk-pixbuf tests. UsePrivateDesktop points gdk-pixbuf's module cache and the XDG data
 * directories either at the build's test root or at the install named by FC_INSTALL_PREFIX, using
 * InstallPrefix and LoaderCache for the paths. Reference decodes through the picture filter, and
 * PixelsOf flattens a pixbuf into the same packed RGB form, so the two compare with ==.
 * LoadInPieces drives a GdkPixbufLoader with randomly sized writes and records through a
 * size-prepared handler how many bytes had gone in when the size was known. It leaves the pixbuf
 * and error in a LoadOutcome, whose destructor frees them.
 */
#include "tests/gdk_pixbuf/pixbuf_support.h"

#include <cstdlib>
#include <random>

#include "container/ipq_display_mode.h"

void UsePrivateDesktop() {
  const std::string prefix = InstallPrefix();
  // Without an install, the share directory under the build's test root is used.
  const std::string share = prefix.empty() ? std::string(FC_PIXBUF_TEST_ROOT) + "/share" : prefix + "/share";
  setenv("GDK_PIXBUF_MODULE_FILE", LoaderCache().c_str(), 1);
  // Ours first, then the system's (gdk-pixbuf needs image/png to read thumbnails back).
  setenv("XDG_DATA_DIRS", (share + ":/usr/local/share:/usr/share").c_str(), 1);
  // No user database: what is known comes from the places above.
  setenv("XDG_DATA_HOME", (std::string(FC_PIXBUF_TEST_ROOT) + "/no-user-data").c_str(), 1);
}

std::string InstallPrefix() {
  const char* prefix = std::getenv("FC_INSTALL_PREFIX");
  // An unset variable gives an empty string, which callers read as no install.
  return prefix == nullptr ? std::string() : std::string(prefix);
}

std::string LoaderCache() {
  const std::string prefix = InstallPrefix();
  return prefix.empty() ? std::string(FC_PIXBUF_TEST_ROOT) + "/loaders.cache"
                        : prefix + "/" + FC_PIXBUF_CACHE_DESTINATION + "/loaders.cache";
}

std::string SamplePath(const char* name) { return std::string(FC_SAMPLES_DIR) + "/" + name; }

Bytes FileBytes(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  // A missing or unreadable file gives empty Bytes rather than an error; callers then see a zero
  // size or a failed decode.
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return Bytes();
  Bytes bytes(contents, contents + length);
  g_free(contents);
  return bytes;
}

edits::RgbImage Reference(const Bytes& file) {
  edits::RgbImage image;
  // Any non-zero result forces Width to 0, the mark callers test for a failed decode, whatever
  // else DecodeToRgb left in the image.
  if (edits::DecodeToRgb(InputRange{file.data(), file.size()}, ShowConnected, &image) != 0) image.Width = 0;
  return image;
}

edits::RgbImage PixelsOf(GdkPixbuf* pixbuf) {
  edits::RgbImage image;
  // Any other layout returns an empty image with Width 0, so comparisons fail rather than misread
  // the bytes.
  if (gdk_pixbuf_get_n_channels(pixbuf) != 3 || gdk_pixbuf_get_has_alpha(pixbuf) ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return image;
  }
  image.Width = gdk_pixbuf_get_width(pixbuf);
  image.Height = gdk_pixbuf_get_height(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // Only 3 × Width bytes of each row are copied, dropping rowstride padding. Example: width 5
  // copies 15 bytes per row even when the rowstride is 16.
  for (int y = 0; y < image.Height; ++y) {
    const guint8* row = pixels + static_cast<size_t>(y) * stride;
    image.Rgb.insert(image.Rgb.end(), row, row + 3 * image.Width);
  }
  return image;
}

LoadOutcome::~LoadOutcome() {
  if (Pixbuf != nullptr) g_object_unref(Pixbuf);
  if (Error != nullptr) g_error_free(Error);
}

namespace {

// Passed as the handler's user data; the write loop advances Written, so the handler can record
// how far the feed had got.
struct SizeWatch {
  LoadOutcome* Outcome;
  size_t Written;
};

void OnSizePrepared(GdkPixbufLoader*, int width, int height, gpointer data) {
  SizeWatch* watch = static_cast<SizeWatch*>(data);
  watch->Outcome->SizeAnnounced = true;
  // Written is advanced only after a write returns, so the piece being written when the size is
  // announced is not counted. Example: pieces of 100 and 100 with the size found during the second
  // give 100.
  watch->Outcome->BytesBeforeSize = watch->Written;
  watch->Outcome->AnnouncedWidth = width;
  watch->Outcome->AnnouncedHeight = height;
}

} // namespace

void LoadInPieces(const Bytes& file, size_t maxPiece, uint32_t seed, bool forceType, LoadOutcome* outcome) {
  GdkPixbufLoader* loader =
      forceType ? gdk_pixbuf_loader_new_with_type("fc-picture", &outcome->Error) : gdk_pixbuf_loader_new();
  if (loader == nullptr) return;
  SizeWatch watch{outcome, 0};
  // &watch lives on this stack frame and is used until the loader is released at the end of this
  // function.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &watch);
  std::mt19937 random(seed);
  bool ok = true;
  while (ok && watch.Written < file.size()) {
    // Each piece is 1 to maxPiece bytes from the seeded generator, clipped to what remains; the
    // same seed gives the same split. Example: 10 bytes left and a draw of 42 give 10.
    const size_t piece = std::min<size_t>(file.size() - watch.Written, 1 + random() % maxPiece);
    // A failed write closes the loader itself.
    ok = gdk_pixbuf_loader_write(loader, file.data() + watch.Written, piece, &outcome->Error);
    watch.Written += piece;
  }
  // Close runs only after every write succeeded; close is where gdk-pixbuf reports a file that
  // ended too soon.
  if (ok) ok = gdk_pixbuf_loader_close(loader, &outcome->Error);
  if (ok && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr) {
    // The pixbuf belongs to the loader, which is unreffed below, so it takes its own reference.
    outcome->Pixbuf = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
  }
  // The format is read even after a failure, so Format names the loader gdk-pixbuf chose whether
  // or not the load succeeded; with none chosen it stays empty.
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  if (format != nullptr) {
    gchar* name = gdk_pixbuf_format_get_name(format);
    outcome->Format = name;
    g_free(name);
  }
  g_object_unref(loader);
}
