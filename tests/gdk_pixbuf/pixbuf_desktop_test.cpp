// The desktop around the loader: thumbnails from gdk-pixbuf-thumbnailer, and
// a private install (cmake --install to a temporary prefix, run by
// tools/run-tests.sh with FC_INSTALL_PREFIX set): the module where gdk-pixbuf
// loads it, the MIME database naming our types, the thumbnailer entry.
#include <gtest/gtest.h>
#include <gio/gio.h>

#include <cmath>
#include <cstdlib>

#include "tests/gdk_pixbuf/pixbuf_support.h"

namespace {

// Samples and SampleTypes are matched by index in the MIME test, so both arrays must keep the same
// order and the same length of three.
const char* const Samples[] = {"sunset.ipf", "waves.ipq", "dusk.mcg"};
const char* const SampleTypes[] = {"image/x-fc-ipf", "image/x-fc-ipq", "image/x-fc-mcg"};

// A temporary directory from g_dir_make_tmp, removed with all it holds when the scope ends; a
// failed removal is reported as a test failure.
struct ScratchDir {
  ScratchDir() : Path(g_dir_make_tmp("fc-pixbuf-XXXXXX", nullptr)) {}
  ~ScratchDir() {
    // The path is single-quoted for the shell, so spaces in the temporary directory's location
    // pass through intact.
    const std::string command = "rm -rf '" + Path + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << Path;
  }
  std::string Path;
};

// Runs the thumbnailer as a file manager does, in this process's environment.
bool Thumbnail(const std::string& input, int size, const std::string& output, std::string* errors) {
  // -s asks for the longest side in pixels; both paths are single-quoted for the shell.
  const std::string command =
      "gdk-pixbuf-thumbnailer -s " + std::to_string(size) + " '" + input + "' '" + output + "'";
  gchar* err = nullptr;
  gint status = -1;
  // The return value only says whether the process could be started; the exit status is judged
  // separately below. Standard output is discarded and standard error is captured for the failure
  // message.
  const bool ran = g_spawn_command_line_sync(command.c_str(), nullptr, &err, &status, nullptr);
  *errors = err != nullptr ? err : "";
  g_free(err);
  // Success needs both a started process and a wait status that g_spawn_check_wait_status accepts
  // as a normal exit with code 0.
  return ran && g_spawn_check_wait_status(status, nullptr);
}

// The mean difference per channel between a thumbnail and the full picture
// scaled to its size by gdk-pixbuf.
double MeanDifference(GdkPixbuf* thumbnail, GdkPixbuf* full) {
  const int width = gdk_pixbuf_get_width(thumbnail), height = gdk_pixbuf_get_height(thumbnail);
  // The full picture is scaled bilinearly to the thumbnail's exact size so the bytes line up one
  // for one; the thumbnailer's own scaling can differ slightly, which is why callers accept a
  // small mean rather than equality.
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, width, height, GDK_INTERP_BILINEAR);
  const edits::RgbImage a = PixelsOf(thumbnail), b = PixelsOf(scaled);
  g_object_unref(scaled);
  // PixelsOf returns an empty image for anything but 8-bit RGB without alpha, so mismatched or
  // empty sizes give 1e9, which fails any threshold instead of dividing by zero.
  if (a.Rgb.size() != b.Rgb.size() || a.Rgb.empty()) return 1e9;
  double sum = 0;
  // Example: six channel bytes differing by 3 and 5 in two places give (3 + 5) / 6, about 1.33.
  for (size_t i = 0; i < a.Rgb.size(); ++i) sum += std::abs(int{a.Rgb[i]} - int{b.Rgb[i]});
  return sum / static_cast<double>(a.Rgb.size());
}

// Shared by the build-tree test and the installed test, so the same checks run against whichever
// module the environment points gdk-pixbuf at.
void ExpectThumbnailsOfEverySample() {
  ScratchDir dir;
  for (const char* name : Samples) {
    const std::string output = dir.Path + "/" + name + ".png";
    std::string errors;
    ASSERT_TRUE(Thumbnail(SamplePath(name), 96, output, &errors)) << name << ": " << errors;
    GdkPixbuf* thumbnail = gdk_pixbuf_new_from_file(output.c_str(), nullptr);
    GdkPixbuf* full = gdk_pixbuf_new_from_file(SamplePath(name).c_str(), nullptr);
    ASSERT_NE(thumbnail, nullptr) << name << ": the thumbnail is a PNG file";
    ASSERT_NE(full, nullptr) << name;
    const int width = gdk_pixbuf_get_width(thumbnail), height = gdk_pixbuf_get_height(thumbnail);
    // The thumbnailer fits the picture into a 96-pixel square, so the longer side is exactly 96.
    EXPECT_EQ(std::max(width, height), 96) << name;
    // The picture's aspect, to the pixel.
    const double aspect = double(gdk_pixbuf_get_width(full)) / gdk_pixbuf_get_height(full);
    // Width and height are each rounded, so width can miss aspect × height by one, and height's
    // own rounding moves that product by up to aspect more. Example: aspect 2.0 and 96 × 48 give
    // |96 − 96| = 0 ≤ 3.
    EXPECT_LE(std::abs(width - aspect * height), 1.0 + aspect) << name;
    // An average of under 4 out of 255 per channel.
    EXPECT_LT(MeanDifference(thumbnail, full), 4.0) << name << ": the thumbnail shows the picture";
    g_object_unref(thumbnail);
    g_object_unref(full);
  }
}

TEST(PixbufThumbnailer, MakesAThumbnailOfEverySample) { ExpectThumbnailsOfEverySample(); }

std::string GuessType(const std::string& name, const Bytes& data) {
  // An empty name passes nullptr, so only the bytes are sniffed; empty Bytes with a name make the
  // guess by name alone.
  gchar* type = g_content_type_guess(name.empty() ? nullptr : name.c_str(), data.data(), data.size(), nullptr);
  gchar* mime = g_content_type_get_mime_type(type);
  // A content type with no MIME mapping gives an empty string, which fails the equality checks.
  std::string result = mime != nullptr ? mime : "";
  g_free(mime);
  g_free(type);
  return result;
}

// InstallPrefix is also empty when FC_INSTALL_PREFIX is set to an empty string, so such a run
// skips too.
class Installed : public testing::Test {
 protected:
  void SetUp() override {
    if (InstallPrefix().empty()) GTEST_SKIP() << "FC_INSTALL_PREFIX names no private install";
  }
};

TEST_F(Installed, ModuleAndThumbnailerEntrySitWhereTheDesktopLooksAndTheCacheNamesTheModule) {
  const std::string module = InstallPrefix() + "/" + FC_PIXBUF_MODULE_DESTINATION + "/libpixbufloader-fc.so";
  EXPECT_TRUE(g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR)) << module;
  const Bytes bytes = FileBytes(LoaderCache());
  const std::string cache(bytes.begin(), bytes.end());
  // The cache writes each module's quoted path on one line and its quoted loader name at the start
  // of the next; matching both together proves the installed module is registered as "fc-picture".
  EXPECT_NE(cache.find("\"" + module + "\"\n\"fc-picture\""), std::string::npos) << cache;
  // The cache keeps the system's own loaders beside ours.
  EXPECT_NE(cache.find("libpixbufloader-bmp.so"), std::string::npos);
  const std::string entry = InstallPrefix() + "/share/thumbnailers/fc-pictures.thumbnailer";
  EXPECT_TRUE(g_file_test(entry.c_str(), G_FILE_TEST_IS_REGULAR)) << entry;
}

TEST_F(Installed, MimeDatabaseNamesOurTypesByNameAndByContent) {
  // 3 is the length of Samples and SampleTypes.
  for (size_t i = 0; i < 3; ++i) {
    const Bytes data = FileBytes(SamplePath(Samples[i]));
    EXPECT_EQ(GuessType(Samples[i], Bytes()), SampleTypes[i]) << "by name";
    EXPECT_EQ(GuessType("", data), SampleTypes[i]) << Samples[i] << " by content";
    EXPECT_EQ(GuessType(std::string("picture-") + Samples[i], data), SampleTypes[i]) << "both";
  }
  // The .clm extension also maps to the MCG type by name alone.
  EXPECT_EQ(GuessType("face.clm", Bytes()), "image/x-fc-mcg");
  // Other RIFF forms stay what they are.
  EXPECT_NE(GuessType("", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}).rfind("image/x-fc", 0), 0u);
}

// Runs only with an install prefix, so the module gdk-pixbuf loads through the cache is the
// installed one.
TEST_F(Installed, ThumbnailsComeThroughTheInstalledModule) { ExpectThumbnailsOfEverySample(); }

} // namespace
