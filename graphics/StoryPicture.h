#pragma once
// The pictures a story names, read by their name and, where that fails, by their content.
//
// The name's ending chooses the reader first, as TZelkBitmap::LoadImage does: ".jpg" and
// ".jpeg" JPEG, everything else a Windows bitmap. When that reader refuses the file, what the
// file holds decides: a JPEG whatever its name (".JPG", ".jpe", ".bmp"), a Windows bitmap named
// ".jpg", and PNG, GIF, WebP, TGA, TIFF, QOI, PCX and PNM pictures
// (platform/pictures/PictureContent.h). A picture that loads today loads the same; only what was
// refused may now be read.

#include <cstdint>
#include <string>

#include "graphics/ZelkBmp.h"
#include "platform/pictures/PictureContent.h"

struct TPictureRead {
  platform::TPictureKind Kind = platform::TPictureKind::Unknown;
  // Read by its content, after the reader its name chose had refused it: the content and the
  // name's ending disagree.
  bool ByContent = false;
};

// Loads FileName into Bitmap and rebuilds its table, with the picture's see-through parts in its
// Alpha (ZelkBmp.h) when it has them. On failure raises what LoadImage raises:
// the reader's own words when the content is of the kind the name says (or of no kind at all,
// then with what it seems to be and the kinds that are read); the bitmap keeps its picture.
TPictureRead LoadStoryPicture(TZelkBitmap& bitmap, const std::string& fileName);

// How many times LoadStoryPicture has been called, decoding or failing: for tests and figures.
uint64_t StoryPicturesLoaded();
