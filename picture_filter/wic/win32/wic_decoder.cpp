/*
 * Implements WIC's IWICBitmapDecoder over the picture core. Initialize reads the stream's bytes,
 * up to CodecInputLimit, and counts their frames under the lock. GetFrame then decodes one frame
 * from those bytes and hands it to a new frame-decode object. CreatePictureDecoder builds the
 * decoder in malloc'd memory, and Release destroys it when the count reaches zero. A frame count
 * above zero is the only sign of initialization, so GetFrameCount and GetFrame fail with
 * WINCODEC_ERR_NOTINITIALIZED until Initialize succeeds.
 */
#include "picture_filter/wic/win32/wic_decoder.h"

#include <cstdlib>
#include <new>

#include "container/picture_kind.h"
#include "picture_filter/frames/codec_frames.h"
#include "picture_filter/wic/win32/codec_ids.h"
#include "picture_filter/wic/win32/codec_results.h"
#include "picture_filter/wic/win32/module_count.h"
#include "picture_filter/wic/win32/stream_bytes.h"
#include "picture_filter/wic/win32/wic_frame.h"

namespace {

// Objects live in malloc'd memory: the DLL carries no C++ allocation runtime.
template <typename Object>
void Destroy(Object* object) {
  // The explicit destructor call followed by free pairs with the placement new in
  // CreatePictureDecoder; a plain delete would not match that allocation.
  object->~Object();
  std::free(object);
}

// Initialize fills the input once, under the lock; after that it is only
// read, so frames are decoded from it on any thread.
struct PictureDecoder final : IWICBitmapDecoder {
  // Starts at one, the creator's reference, which CreatePictureDecoder drops once QueryInterface
  // has taken the caller's.
  LONG References = 1;
  CRITICAL_SECTION Lock;
  StreamBytes Input{nullptr, 0};
  // Zero until Initialize succeeds; a positive value doubles as the initialized flag.
  int32_t Frames = 0;

  PictureDecoder() {
    InitializeCriticalSection(&Lock);
    CountObjectIn();
  }
  ~PictureDecoder() {
    ReleaseStreamBytes(&Input);
    DeleteCriticalSection(&Lock);
    CountObjectOut();
  }

  // The input and frame count once Initialize has succeeded.
  bool Initialized(InputRange* input, int32_t* frames) {
    // Reading Input and Frames under the same lock Initialize holds gives a consistent pair, never
    // a new buffer with an old count.
    EnterCriticalSection(&Lock);
    *input = InputRange{Input.Data, Input.Size};
    *frames = Frames;
    LeaveCriticalSection(&Lock);
    // Frames is only set by a successful Initialize, so false means the decoder has no input yet.
    return *frames > 0;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Only IUnknown and IWICBitmapDecoder are offered, and both resolve to the same pointer.
    if (iid == IID_IUnknown || iid == IID_IWICBitmapDecoder) {
      *out = static_cast<IWICBitmapDecoder*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&References)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&References);
    // The destructor frees the input bytes and deletes the lock; left is a local copy, so
    // returning it after destruction is fine.
    if (left == 0) Destroy(this);
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE QueryCapability(IStream* stream, DWORD* capability) override {
    if (stream == nullptr || capability == nullptr) return E_INVALIDARG;
    uint8_t head[12];
    // A stream with fewer than 12 bytes is not ours; otherwise the kind detected from the head
    // decides.
    const bool ours = PeekStreamHead(stream, head, sizeof head) == sizeof head && DetectPictureKind(head) != NotAPicture;
    // The head names the format; whether its data are whole shows only in decoding.
    *capability = ours ? WICBitmapDecoderCapabilityCanDecodeAllImages | WICBitmapDecoderCapabilityCanDecodeSomeImages : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions) override {
    if (stream == nullptr) return E_INVALIDARG;
    EnterCriticalSection(&Lock);
    // A second Initialize after a successful one is refused with WINCODEC_ERR_WRONGSTATE, and the
    // first input is kept.
    HRESULT result = Frames > 0 ? WINCODEC_ERR_WRONGSTATE : S_OK;
    StreamBytes bytes{nullptr, 0};
    if (SUCCEEDED(result)) result = ReadStreamBytes(stream, CodecInputLimit, &bytes);
    int32_t count = 0;
    if (SUCCEEDED(result)) result = ContainerResult(CountCodecFrames(InputRange{bytes.Data, bytes.Size}, &count));
    if (SUCCEEDED(result)) {
      // On success the decoder owns the bytes until its destructor; on any failure they are
      // released here, so nothing stays allocated.
      Input = bytes;
      Frames = count;
    } else {
      ReleaseStreamBytes(&bytes);
    }
    LeaveCriticalSection(&Lock);
    return result;
  }

  HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = GUID_ContainerFormatFcPicture;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** info) override {
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    IWICImagingFactory* factory = nullptr;
    // Looks up this codec's registered component info through a fresh imaging factory and narrows
    // it to the decoder-info interface; the component and the factory are both released whatever
    // the outcome.
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(&factory));
    if (FAILED(result)) return result;
    IWICComponentInfo* component = nullptr;
    result = factory->CreateComponentInfo(CLSID_PalvoWicDecoder, &component);
    if (SUCCEEDED(result)) {
      result = component->QueryInterface(IID_IWICBitmapDecoderInfo, reinterpret_cast<void**>(info));
      component->Release();
    }
    factory->Release();
    return result;
  }

  HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override {
    // The out-pointer is nulled when given, so a caller never reads an uninitialized value after
    // the failure.
    if (reader != nullptr) *reader = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** preview) override {
    if (preview != nullptr) *preview = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* actualCount) override {
    // Reports no colour contexts: the count is zero and the array is never written.
    if (actualCount == nullptr) return E_INVALIDARG;
    *actualCount = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override {
    if (thumbnail != nullptr) *thumbnail = nullptr;
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
  }

  HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override {
    if (count == nullptr) return E_INVALIDARG;
    InputRange input;
    int32_t frames = 0;
    if (!Initialized(&input, &frames)) return WINCODEC_ERR_NOTINITIALIZED;
    *count = static_cast<UINT>(frames);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frameOut) override {
    if (frameOut == nullptr) return E_INVALIDARG;
    *frameOut = nullptr;
    InputRange input;
    int32_t frames = 0;
    if (!Initialized(&input, &frames)) return WINCODEC_ERR_NOTINITIALIZED;
    // index is unsigned, so this one comparison rejects every index past the last frame.
    if (index >= static_cast<UINT>(frames)) return E_INVALIDARG;
    CodecFrame frame;
    // Each call decodes afresh from the shared input; asking for the same index twice decodes it
    // twice.
    const HRESULT decoded = FrameResult(DecodeCodecFrame(input, static_cast<int32_t>(index), CodecLimits, &frame));
    if (FAILED(decoded)) return decoded;
    // CreateFrameDecode takes over the frame's pixels and frees them itself on E_OUTOFMEMORY, so
    // nothing needs cleaning here.
    return CreateFrameDecode(&frame, frameOut);
  }
};

} // namespace

HRESULT CreatePictureDecoder(REFIID iid, void** out) {
  void* memory = std::malloc(sizeof(PictureDecoder));
  if (memory == nullptr) return E_OUTOFMEMORY;
  PictureDecoder* decoder = new (memory) PictureDecoder();
  // On success QueryInterface adds the caller's reference and Release drops the creation one,
  // leaving a count of one. On an unknown iid or a null out, the Release destroys the object and
  // the error is returned.
  const HRESULT result = decoder->QueryInterface(iid, out);
  decoder->Release();
  return result;
}
