// gifwalk: reads a GIF through giflib one image at a time, never holding more
// than one image, so an hour-long recording can be checked whole:
//   gifwalk FILE
// prints "screen W H", "frames N", "delay_cs_total D", "largest_image W H"
// and "trailer yes|no"; exits 1 if any block fails to decode.
#include <gif_lib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gifwalk FILE\n");
    return 2;
  }
  int error = 0;
  GifFileType* gif = DGifOpenFileName(argv[1], &error);
  if (!gif) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], GifErrorString(error));
    return 1;
  }
  long long frames = 0, delay_cs_total = 0;
  int largest_w = 0, largest_h = 0;
  int pending_delay = 0;
  bool trailer = false;
  std::vector<GifPixelType> line;
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s after %lld frames: %s\n", what, frames, GifErrorString(gif->Error));
    DGifCloseFile(gif, &error);
    return 1;
  };
  while (!trailer) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) != GIF_OK) return fail("torn block");
    switch (record) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif) != GIF_OK) return fail("bad image descriptor");
        const int w = gif->Image.Width, h = gif->Image.Height;
        if (w * h > largest_w * largest_h) largest_w = w, largest_h = h;
        line.resize(static_cast<std::size_t>(w));
        for (int y = 0; y < h; ++y) {
          if (DGifGetLine(gif, line.data(), w) != GIF_OK) return fail("bad image data");
        }
        ++frames;
        delay_cs_total += pending_delay;
        pending_delay = 0;
        break;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return fail("bad extension");
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
          pending_delay = block[2] | (block[3] << 8);
        }
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif, &block) != GIF_OK) return fail("bad extension");
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
        trailer = true;
        break;
      default:
        break;
    }
  }
  std::printf("screen %d %d\nframes %lld\ndelay_cs_total %lld\nlargest_image %d %d\ntrailer yes\n", gif->SWidth,
              gif->SHeight, frames, delay_cs_total, largest_w, largest_h);
  DGifCloseFile(gif, &error);
  return 0;
}
