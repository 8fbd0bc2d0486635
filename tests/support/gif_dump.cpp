// Reads a GIF with giflib (an independent decoder) and prints what a test
// needs to check about it:
//   gifdump FILE                 screen, loop, comment and every frame's delay/rect
//   gifdump FILE --pixel I X Y   RGB of the displayed frame I (0-based) at (X, Y)
//   gifdump FILE --ppm I OUT     the displayed frame I as a PPM picture
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Three bytes with no padding, which the --ppm branch relies on when it writes a whole canvas out
// as raw RGB triples. The zero defaults make a fresh canvas black.
struct Rgb {
  unsigned char r = 0, g = 0, b = 0;
};

// Composes frames 0..last as a viewer shows them, honouring transparency
// and disposal.
std::vector<Rgb> Compose(GifFileType* gif, int last) {
  const int width = gif->SWidth, height = gif->SHeight;
  std::vector<Rgb> canvas(std::size_t(width) * height);
  for (int i = 0; i <= last; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // These values stand for a frame that has no graphics control block: no disposal, and a
    // transparent index of -1, which no raster index can equal.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    // Taken before the frame is drawn, so that DISPOSE_PREVIOUS can bring back what lay beneath
    // it.
    const std::vector<Rgb> before = canvas;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        const int cx = d.Left + x, cy = d.Top + y;
        // A skipped pixel keeps what earlier frames left there. The position checks also clip a
        // frame that reaches past the screen's right or bottom edge.
        if (index == gcb.TransparentColor || cx >= width || cy >= height || !map || index >= map->ColorCount) continue;
        const GifColorType c = map->Colors[index];
        canvas[std::size_t(cy) * width + cx] = {c.Red, c.Green, c.Blue};
      }
    }
    // Disposal prepares the canvas for the next frame, so the requested frame is returned as it
    // looks before its own disposal.
    if (i == last) break;
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = d.Top; y < d.Top + d.Height && y < height; ++y)
        for (int x = d.Left; x < d.Left + d.Width && x < width; ++x) canvas[std::size_t(y) * width + x] = {};
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = before;
    }
  }
  return canvas;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gifdump FILE [--pixel I X Y | --ppm I OUT]\n");
    return 2;
  }
  int error = 0;
  GifFileType* gif = DGifOpenFileName(argv[1], &error);
  if (!gif || DGifSlurp(gif) != GIF_OK) {
    std::fprintf(stderr, "cannot decode %s: %s\n", argv[1], GifErrorString(gif ? gif->Error : error));
    return 1;
  }
  if (argc == 6 && std::strcmp(argv[2], "--pixel") == 0) {
    const int i = std::atoi(argv[3]), x = std::atoi(argv[4]), y = std::atoi(argv[5]);
    // Exits without printing, which GifPixel in gif_facts.h turns into an empty string.
    if (i < 0 || i >= gif->ImageCount || x < 0 || y < 0 || x >= gif->SWidth || y >= gif->SHeight) return 1;
    // The canvas is stored row by row: on a screen 10 wide, (3, 2) is element 2 * 10 + 3 = 23.
    const Rgb c = Compose(gif, i)[std::size_t(y) * gif->SWidth + x];
    std::printf("%d %d %d\n", c.r, c.g, c.b);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[2], "--ppm") == 0) {
    const int i = std::atoi(argv[3]);
    if (i < 0 || i >= gif->ImageCount) return 1;
    const std::vector<Rgb> canvas = Compose(gif, i);
    FILE* out = std::fopen(argv[4], "wb");
    if (!out) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", gif->SWidth, gif->SHeight);
    std::fwrite(canvas.data(), 3, canvas.size(), out);
    std::fclose(out);
    return 0;
  }
  std::printf("screen %d %d\n", gif->SWidth, gif->SHeight);
  std::string loop = "none", comment;
  auto scan = [&](const ExtensionBlock* blocks, int count) {
    for (int k = 0; k < count; ++k) {
      const ExtensionBlock& block = blocks[k];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && k + 1 < count && blocks[k + 1].ByteCount >= 3) {
        // The count sits in the sub-block after the NETSCAPE2.0 name, low byte first behind a
        // leading id byte. Bytes 1, 44, 1 give 44 + 256 = 300.
        loop = std::to_string(blocks[k + 1].Bytes[1] | blocks[k + 1].Bytes[2] << 8);
      } else if (block.Function == COMMENT_EXT_FUNC_CODE) {
        comment.append(reinterpret_cast<const char*>(block.Bytes), block.ByteCount);
      }
    }
  };
  scan(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  // giflib attaches extensions to the image that follows them and leaves only trailing ones on the
  // file itself, so both places are searched.
  for (int i = 0; i < gif->ImageCount; ++i) scan(gif->SavedImages[i].ExtensionBlocks, gif->SavedImages[i].ExtensionBlockCount);
  std::printf("loop %s\ncomment %s\nframes %d\n", loop.c_str(), comment.c_str(), gif->ImageCount);
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
    // ReadGifFacts reads these fields by position, so the order and the label words must change
    // together there. The delay is in hundredths of a second.
    std::printf("frame %d delay %d rect %d %d %d %d\n", i, gcb.DelayTime, d.Left, d.Top, d.Width, d.Height);
  }
  DGifCloseFile(gif, &error);
  return 0;
}
