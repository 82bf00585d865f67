#include "platform/pictures/JpegImage.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include <jerror.h>  // the message codes, to tell one warning from the others

#include <memory>

#include "platform/common/Errors.h"
#include "platform/files/FileNames.h"
#include "platform/text/ShiftJis.h"

namespace platform {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. Throwing from it
// unwinds through libjpeg's frames (the library is built with unwind tables), and the guard
// below destroys the decompressor on the way out, so nothing leaks. The progress monitor, which
// libjpeg calls between rows and between the scans of a multi-scan file, throws the same way.
struct TJpegWatch {
  jpeg_error_mgr manager{};  // first, so that libjpeg's error pointer leads back here
  jpeg_progress_mgr progress{};
  std::string fileName;
  // The scan being read.
  int scan = 0;
  // Scans whose data ends before its first byte: the decoder then reads the whole scan as
  // zeros, which shows as grey.
  int emptyScans = 0;
  // The input was ended on purpose before the scan after the last one read.
  bool cut = false;
};

TJpegWatch& WatchOf(j_common_ptr info) {
  return *reinterpret_cast<TJpegWatch*>(info->err);
}

[[noreturn]] void Raise(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  info->err->format_message(info, message);
  throw EGraphicError("\"" + WatchOf(info).fileName +
                      "\" is not a readable JPEG picture: " + message);
}

void ErrorExit(j_common_ptr info) {
  Raise(info);
}

// Warnings (level -1) are counted by libjpeg and otherwise ignored, since most describe damage
// a viewer shows anyway, except one: a file that ends early decodes with its missing part
// painted grey. That is a failed load shown as a picture, so it is raised as an error, and the
// bitmap keeps what it had.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  ++info->err->num_warnings;
  // Where the input was cut before a scan, libjpeg finds its end there and finishes the picture
  // with the scans it has read.
  if (info->err->msg_code == JWRN_JPEG_EOF && !WatchOf(info).cut) Raise(info);
}

// Whether the entropy-coded data of a scan, the Left bytes from Data on, ends before its first
// byte: nothing but fill bytes (0xFF) and restart markers stands before the marker that ends
// it. Read from the bytes themselves, since libjpeg warns of such a scan only when it is
// Huffman coded: arithmetic coding may end its data at any marker, and reads zeros after it.
bool ScanHoldsNoData(const JOCTET* data, std::size_t left) {
  std::size_t at = 0;
  for (;;) {
    if (at == left) return true;
    if (data[at] != 0xFF) return false;
    while (at < left && data[at] == 0xFF) ++at;
    if (at == left) return true;
    const JOCTET code = data[at++];
    if (code == 0x00) return false;               // a stuffed 0xFF: a byte of data
    if (code < 0xD0 || code > 0xD7) return true;  // a marker other than a restart
  }
}

// Where the scan after the first Scans begins (its SOS marker), or the file's size when it has
// no more scans. Follows the file's segments and the entropy-coded data after each scan's header
// as libjpeg does: fill bytes before a marker, stuffed zeros and restart markers in the data.
std::size_t EndOfScans(std::span<const uint8_t> data, int scans) {
  std::size_t at = 0;
  int seen = 0;
  for (;;) {
    while (at < data.size() && data[at] != 0xFF) ++at;  // bytes out of place are skipped
    const std::size_t start = at;
    while (at < data.size() && data[at] == 0xFF) ++at;
    if (at >= data.size()) return data.size();
    const uint8_t code = data[at++];
    if (code == 0xD9) return data.size();  // the end of the picture
    if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length
    if (code == 0xDA && ++seen > scans) return start;
    if (data.size() - at < 2) return data.size();
    at += (std::size_t{data[at]} << 8) | data[at + 1];
    if (code != 0xDA) continue;
    // The scan's data runs to the next marker that is neither a stuffed zero nor a restart.
    while (at + 1 < data.size()) {
      if (data[at] != 0xFF) {
        ++at;
        continue;
      }
      const uint8_t next = data[at + 1];
      if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
        at += next == 0xFF ? 1 : 2;
        continue;
      }
      break;
    }
  }
}

// Nothing is ever printed by libjpeg itself.
void OutputMessage(j_common_ptr) {}

// Notes each scan that holds no data as it begins, and stops a file of more scans than any
// picture needs, should one reach libjpeg past EndOfScans: every scan is decoded over the whole
// picture, so thousands of scans of a few bytes each would keep the decoder busy for minutes.
void ProgressMonitor(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  TJpegWatch& watch = WatchOf(info);
  if (d->input_scan_number == watch.scan) return;
  if (d->input_scan_number > MaxJpegScans) {
    throw EGraphicError("\"" + watch.fileName + "\": the JPEG picture has more than " +
                        std::to_string(MaxJpegScans) + " scans; at most " +
                        std::to_string(MaxJpegScans) + " are read");
  }
  watch.scan = d->input_scan_number;
  // A new scan is noticed before any of its data is read, so the source stands where that
  // data begins.
  if (ScanHoldsNoData(d->src->next_input_byte, d->src->bytes_in_buffer)) ++watch.emptyScans;
}

struct TDecompressor {
  jpeg_decompress_struct info{};
  TJpegWatch watch;

  explicit TDecompressor(const std::string& fileName) {
    info.err = jpeg_std_error(&watch.manager);
    watch.manager.error_exit = ErrorExit;
    watch.manager.emit_message = EmitMessage;
    watch.manager.output_message = OutputMessage;
    watch.progress.progress_monitor = ProgressMonitor;
    watch.fileName = fileName;
    jpeg_create_decompress(&info);
    info.progress = &watch.progress;
  }
  ~TDecompressor() { jpeg_destroy_decompress(&info); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;
};

// CMYK to blue-green-red. Adobe's tools (and every file with an Adobe marker) store the inks
// inverted, 255 meaning none; files without the marker store them plainly.
void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Now each value is the light that ink lets through, so the colour is its product with K.
    bgr[0] = static_cast<uint8_t>((y * k + 127) / 255);
    bgr[1] = static_cast<uint8_t>((m * k + 127) / 255);
    bgr[2] = static_cast<uint8_t>((c * k + 127) / 255);
  }
}

}  // namespace

void TJPEGImage::LoadFromFile(const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadPictureFile(fileName);
  LoadFromMemory(DisplayFileName(fileName), bytes);
}

void TJPEGImage::LoadFromMemory(const std::string& fileName, std::span<const uint8_t> data) {
  TDecompressor d(fileName);
  jpeg_decompress_struct& info = d.info;
  // Scans beyond the limit are never handed to libjpeg: the input ends where the first of them
  // begins, and the picture is what the scans before it make.
  const std::size_t end = EndOfScans(data, MaxJpegScans);
  std::string warning;
  if (end < data.size()) {
    d.watch.cut = true;
    warning = "\"" + fileName + "\": the JPEG picture has more than " +
              std::to_string(MaxJpegScans) + " scans; at most " + std::to_string(MaxJpegScans) +
              " are read";
  }
  // libjpeg's source takes an unsigned long length and a non-const pointer it only reads.
  jpeg_mem_src(&info, const_cast<unsigned char*>(data.data()), static_cast<unsigned long>(end));
  jpeg_read_header(&info, TRUE);
  CheckPictureSize(fileName, info.image_width, info.image_height);
  // The header ends with the first scan's header; its data begins here.
  ProgressMonitor(reinterpret_cast<j_common_ptr>(&info));

  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  info.scale_num = 1;
  info.scale_denom = 1;
  jpeg_start_decompress(&info);

  TBgrPicture picture;
  picture.Width = static_cast<int>(info.output_width);
  picture.Height = static_cast<int>(info.output_height);
  picture.Pitch = BgrRowPitch(picture.Width);
  picture.Pixels.resize(picture.Pitch * static_cast<std::size_t>(picture.Height));
  std::vector<uint8_t> cmykRow(cmyk ? static_cast<std::size_t>(picture.Width) * 4 : 0);
  while (info.output_scanline < info.output_height) {
    uint8_t* row = picture.Pixels.data() + picture.Pitch * info.output_scanline;
    JSAMPROW target = cmyk ? cmykRow.data() : row;
    // A memory source never suspends, so every call delivers its row.
    if (jpeg_read_scanlines(&info, &target, 1) != 1) {
      throw EGraphicError("\"" + fileName + "\": the JPEG decoder delivered no row");
    }
    if (cmyk) CmykRowToBgr(cmykRow.data(), row, picture.Width, info.saw_Adobe_marker != 0);
  }
  jpeg_finish_decompress(&info);
  // A file whose every scan holds no data decodes to nothing but grey: no picture at all. One
  // scan with a byte of data is enough to pass, so a damaged photo still shows what it holds.
  if (d.watch.emptyScans >= info.input_scan_number) {
    throw EGraphicError("\"" + fileName +
                        "\" is not a readable JPEG picture: its scans hold no picture data");
  }
  picture_ = std::move(picture);
  warning_ = std::move(warning);
}

}  // namespace platform
