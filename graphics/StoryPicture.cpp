/*
 * Loads a story picture first through TZelkBitmap::LoadImage, whose reader depends on the name's
 * lower-case ending. Only when that reader raises EGraphicError are the file's bytes read again
 * and their kind sniffed. If the sniffed kind matches the kind the name chose, the reader's own
 * error is rethrown. Otherwise the bytes go to the decoder for their kind, and the pixels and any
 * alpha are handed to the bitmap. A process-wide atomic counter records every call.
 */
#include "graphics/StoryPicture.h"

#include <atomic>
#include <vector>

#include "platform/common/Errors.h"
#include "platform/files/FileNames.h"
#include "platform/pictures/JpegImage.h"
#include "platform/pictures/PictureFile.h"
#include "platform/text/ShiftJis.h"

namespace {

// The reader LoadImage chooses for a name: byte for byte, case-sensitively, as it compares.
platform::TPictureKind KindOfName(const std::string& name) {
  const auto ends = [&](const std::string& ending) { return name.ends_with(ending); };
  return ends(".jpg") || ends(".jpeg") ? platform::TPictureKind::Jpeg : platform::TPictureKind::Bmp;
}

std::atomic<uint64_t> picturesLoaded{0};

}  // namespace

uint64_t StoryPicturesLoaded() {
  return picturesLoaded.load();
}

TPictureRead LoadStoryPicture(TZelkBitmap& bitmap, const std::string& fileName) {
  // Counted before anything can throw, so refused and unreadable files are counted too.
  ++picturesLoaded;
  const platform::TPictureKind named = KindOfName(fileName);
  try {
    bitmap.LoadImage(fileName);
    // A picture read by name is opaque, and Alpha left from the previous picture would otherwise
    // make DrawTo blend it.
    bitmap.Alpha.clear();
    bitmap.SeeThrough = false;
    return {named, false};
  } catch (const platform::EGraphicError& refusal) {
    // Reading the file again may raise its own error, which leaves the catch as it is.
    const std::vector<uint8_t> bytes = platform::ReadPictureFile(fileName);
    const std::string shown = platform::DisplayFileName(fileName);
    const platform::TPictureContent content = platform::SniffPicture(bytes, shown);
    // The file is what its name says, and its reader has said why it cannot be shown.
    if (content.Kind == named) throw;
    platform::TBgrPicture picture;
    switch (content.Kind) {
      case platform::TPictureKind::Unknown:
        // An example is a text file named "notes.JPG", which is read as a bitmap by name: that
        // reader's words are kept, followed by what the bytes seem to be and the kinds that are
        // read.
        throw platform::EGraphicError(
            std::string(refusal.what()) + "; nor is it a picture of another kind (it seems to be " +
            content.Seems + "); pictures morvi reads, whatever their names: " +
            std::string(platform::kPictureKindsRead));
      case platform::TPictureKind::Bmp:
        picture = platform::DecodeBmp(shown, bytes);
        break;
      case platform::TPictureKind::Jpeg: {
        platform::TJPEGImage image;
        image.LoadFromMemory(shown, bytes);
        picture = image.Picture();
        // The warning is reported here because this path bypasses LoadJpeg, which reports it
        // otherwise.
        ReportLeftOut(image.Warning());
        break;
      }
      default:
        picture = platform::DecodeOtherPicture(shown, content.Kind, bytes);
        break;
    }
    // BuildPixelTable must follow so that Rows addresses the new storage rather than the old.
    bitmap.TakePixels(picture.Width, picture.Height, picture.Pitch, std::move(picture.Pixels));
    bitmap.BuildPixelTable();
    // Tested before Alpha is moved out of the picture; ComposeOver later empties Alpha but leaves
    // SeeThrough set.
    bitmap.SeeThrough = !picture.Alpha.empty();
    bitmap.Alpha = std::move(picture.Alpha);
    return {content.Kind, true};
  }
}
