/*
 * Reads IPF, IPQ and MCG pictures for Qt from a QIODevice. Collect pulls the device in 64 KiB
 * pieces into a PictureLoader; when only a description is needed it stops once the size is known.
 * The first failure is kept in Failure and returned by every later call, and Complete marks the
 * end of the device. Image 0 is the whole picture with IPQ frames connected; for an IPQ, image n
 * from 1 on is codec frame n - 1. Decoding goes through the codec frame routines, and FrameImage
 * turns the bottom-up DIB rows into a top-down QImage.
 */
#include "picture_filter/qt/fc_picture_handler.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>

#include <cstring>

#include "common/input_range.h"
#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "container/picture_kind.h"
#include "picture_filter/load_messages.h"
#include "picture_filter/frames/codec_frames.h"

Q_LOGGING_CATEGORY(FcPictureLog, "fc.pictures", QtWarningMsg)

namespace {

constexpr qint64 PieceBytes = 64 << 10;
constexpr size_t KindBytes = 12;

int32_t Refuse(int32_t result) {
  // Each failure that read reports is logged once with its text.
  qCWarning(FcPictureLog, "%s", LoadFailureText(result));
  return result;
}

// The frame's rows top-down: palette pictures as 8-bit indexes with the
// frame's colour table, 24-bit pictures as red, green, blue.
QImage FrameImage(const CodecFrame& frame) {
  const CodecFrameShape& shape = frame.Shape;
  // Depth 24 becomes RGB888; depths 1, 4 and 8 all become Indexed8 with one byte per pixel.
  const bool direct = shape.Depth == 24;
  QImage image(shape.Width, shape.Height, direct ? QImage::Format_RGB888 : QImage::Format_Indexed8);
  // A null image (no memory) is returned as it is, and Decode turns it into ResultNoMemory.
  if (image.isNull()) return image;
  if (!direct) {
    QVector<QRgb> table(shape.ColourEntries);
    for (int32_t entry = 0; entry < shape.ColourEntries; ++entry) table[entry] = frame.Colours[entry];
    image.setColorTable(table);
  }
  const int depth = shape.Depth;
  // E.g. 0xF at depth 4, 0x1 at depth 1.
  const unsigned mask = (1u << (direct ? 8 : depth)) - 1;
  for (int32_t y = 0; y < shape.Height; ++y) {
    const uint8_t* source = frame.Pixels + static_cast<ptrdiff_t>(shape.Height - 1 - y) * frame.Stride;
    uint8_t* row = image.scanLine(y);
    if (direct) {
      for (int32_t x = 0; x < shape.Width; ++x) {
        // The DIB holds blue, green, red while RGB888 wants red first, so bytes 0 and 2 swap.
        row[3 * x] = source[3 * x + 2];
        row[3 * x + 1] = source[3 * x + 1];
        row[3 * x + 2] = source[3 * x];
      }
    } else if (depth == 8) {
      std::memcpy(row, source, static_cast<size_t>(shape.Width));
    } else {
      for (int32_t x = 0; x < shape.Width; ++x) {
        const int64_t bit = int64_t{x} * depth;
        // Pixels are packed from each byte's top bit: at depth 4, x = 3 is bit 12, byte 1, shifted
        // by 8 - 4 - 4 = 0, its low nibble.
        row[x] = static_cast<uint8_t>((source[bit / 8] >> (8 - depth - bit % 8)) & mask);
      }
    }
  }
  return image;
}

} // namespace

// The handler holds its bytes to the desktop limits: 512 MiB of input and 2^28 pixels.
FcPictureHandler::FcPictureHandler() { BeginPictureLoad(&Loader, DesktopLoaderLimits); }

FcPictureHandler::~FcPictureHandler() { EndPictureLoad(&Loader); }

bool FcPictureHandler::canRead(QIODevice* device) {
  if (device == nullptr) return false;
  // peek leaves the device's position alone, so read later sees these bytes again.
  const QByteArray first = device->peek(KindBytes);
  return first.size() == static_cast<int>(KindBytes) &&
         DetectPictureKind(reinterpret_cast<const uint8_t*>(first.constData())) != NotAPicture;
}

bool FcPictureHandler::canRead() const {
  PictureKind kind = NotAPicture;
  // Once 12 bytes are collected the kind comes from them, and a recorded failure makes the handler
  // refuse. Before any byte it peeks the device. With 1 to 11 bytes the kind stays NotAPicture.
  if (Loader.Size >= KindBytes) {
    kind = Failure == ResultSuccess ? DetectPictureKind(Loader.Data) : NotAPicture;
  } else if (Loader.Size == 0 && canRead(device())) {
    kind = DetectPictureKind(reinterpret_cast<const uint8_t*>(device()->peek(KindBytes).constData()));
  }
  switch (kind) {
    case IpfPicture: setFormat("ipf"); return true;
    case IpqPicture: setFormat("ipq"); return true;
    case McgPicture: setFormat("mcg"); return true;
    default: return false;
  }
}

int32_t FcPictureHandler::Collect(bool untilSize) const {
  QIODevice* source = device();
  while (Failure == ResultSuccess && !Complete) {
    // The rest of the device stays unread until a decode or a frame count needs it.
    if (untilSize && Loader.SizeKnown) return ResultSuccess;
    // Without a device the load fails as broken data, and the failure stays.
    if (source == nullptr) {
      Failure = ResultBrokenData;
      break;
    }
    const QByteArray piece = source->read(PieceBytes);
    // An empty read is taken as the end of the input.
    if (piece.isEmpty()) {
      Complete = true;
      break;
    }
    Failure = AppendPictureBytes(&Loader, reinterpret_cast<const uint8_t*>(piece.constData()),
                                 static_cast<size_t>(piece.size()));
    if (Failure == ResultSuccess && untilSize) {
      const int32_t probed = ProbePictureSize(&Loader);
      // LoadNeedsMoreData only means reading on; any other probe failure is final.
      if (probed != ResultSuccess && probed != LoadNeedsMoreData) Failure = probed;
    }
  }
  return Failure;
}

int32_t FcPictureHandler::CountImages(int* count) const {
  if (Collect(true) != ResultSuccess) return Failure;
  // Fewer than 12 bytes after Collect means the input ended early; such input, and any non-IPQ
  // picture, counts as one image.
  if (Loader.Size < KindBytes || DetectPictureKind(Loader.Data) != IpqPicture) {
    *count = 1;
    return ResultSuccess;
  }
  // An IPQ file: the stacked picture, then its frames.
  if (Collect(false) != ResultSuccess) return Failure;
  int32_t frames = 0;
  const int32_t result = CountCodecFrames(InputRange{Loader.Data, Loader.Size}, &frames);
  if (result != ResultSuccess) return result;
  *count = 1 + frames;
  return ResultSuccess;
}

int32_t FcPictureHandler::DescribeCurrent(int32_t* width, int32_t* height, int32_t* depth) const {
  PictureSize size{};
  if (Current == 0) {
    if (Collect(true) != ResultSuccess) return Failure;
    // The input ended before a probe succeeded, so the complete bytes are described instead.
    if (!Loader.SizeKnown) {
      const int32_t result = DescribeLoadedPicture(&Loader, &size);
      if (result != ResultSuccess) return result;
    }
    size = Loader.Known;
    *width = size.Width, *height = size.Height, *depth = size.Depth;
    return ResultSuccess;
  }
  if (Collect(false) != ResultSuccess) return Failure;
  CodecFrameShape shape{};
  const int32_t result = DescribeCodecFrame(InputRange{Loader.Data, Loader.Size}, Current - 1, Loader.Limits, &shape);
  if (result != ResultSuccess) return result;
  *width = shape.Width, *height = shape.Height, *depth = shape.Depth;
  return ResultSuccess;
}

int32_t FcPictureHandler::Decode(QImage* image) const {
  int32_t width = 0, height = 0, depth = 0;
  int32_t result = DescribeCurrent(&width, &height, &depth);
  // Decoding needs every byte, even when the size was known from the first ones.
  if (result == ResultSuccess && Collect(false) != ResultSuccess) result = Failure;
  // The description of the whole input settles what the first bytes could not.
  PictureSize whole{};
  // A probe may have succeeded on partial bytes; the complete input is described again so that its
  // failure stops the decode.
  if (result == ResultSuccess && Current == 0) result = DescribeLoadedPicture(&Loader, &whole);
  if (result != ResultSuccess) return result;
  const InputRange input{Loader.Data, Loader.Size};
  CodecFrame frame;
  // ShowConnected is also the mode the loader describes image 0 in, so the decoded size matches
  // the one reported.
  result = Current == 0 ? DecodeCodecPicture(input, ShowConnected, Loader.Limits, &frame)
                        : DecodeCodecFrame(input, Current - 1, Loader.Limits, &frame);
  if (result != ResultSuccess) return result;
  QImage decoded = FrameImage(frame);
  // The QImage holds its own pixels, so the frame's buffer can be freed at once.
  ReleaseCodecFrame(&frame);
  if (decoded.isNull()) return ResultNoMemory;
  *image = decoded;
  return ResultSuccess;
}

bool FcPictureHandler::read(QImage* image) {
  QImage decoded;
  const int32_t result = Decode(&decoded);
  if (result != ResultSuccess) {
    Refuse(result);
    return false;
  }
  *image = decoded;
  return true;
}

bool FcPictureHandler::supportsOption(ImageOption option) const {
  return option == Size || option == ImageFormat;
}

QVariant FcPictureHandler::option(ImageOption option) const {
  if (option != Size && option != ImageFormat) return QVariant();
  int32_t width = 0, height = 0, depth = 0;
  if (DescribeCurrent(&width, &height, &depth) != ResultSuccess) return QVariant();
  if (option == Size) return QSize(width, height);
  // Every palette depth maps to Indexed8, as FrameImage produces.
  return depth == 24 ? QImage::Format_RGB888 : QImage::Format_Indexed8;
}

int FcPictureHandler::imageCount() const {
  int count = 0;
  // A failure reports no images at all.
  return CountImages(&count) == ResultSuccess ? count : 0;
}

bool FcPictureHandler::jumpToImage(int imageNumber) {
  // For an IPQ this reads the whole input to count frames.
  if (imageNumber < 0 || imageNumber >= imageCount()) return false;
  Current = imageNumber;
  return true;
}

// Past the last image this returns false and Current stays.
bool FcPictureHandler::jumpToNextImage() { return jumpToImage(Current + 1); }

int FcPictureHandler::currentImageNumber() const { return Current; }
