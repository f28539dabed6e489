/*
 * Sends blits and pointer commands through the driver chain and does in software what the chain
 * answers with RC_SIMULATE. Each pointer change follows one order: take the old software pointer
 * off the screen, store the new state, ask the chain, and draw again if the pointer is shown and
 * was left to us. Drawing saves the covered pixels, which the next change puts back.
 */
#include "host/video_manager.h"

#include <algorithm>
#include <cstdint>

#include "host/driver/blitter.h"
#include "host/driver/pixel_format.h"

namespace kv::host {

ULONG PointerSaveType(ULONG screenBpp) { return screenBpp == 32 ? BMAP_MEMORY : 0; }

ULONG VideoManager::BitBlt(BITBLTINFO &blt) {
  const ULONG rc = chain_.Call(GHI_CMD_BITBLT, &blt, nullptr);
  return rc == RC_SIMULATE ? DrawBitBlt(blt) : rc;
}

void VideoManager::SetPointer(Bitmap andMask, Bitmap xorMask, POINTL hotSpot) {
  RemoveSoftwarePointer();
  andMask_ = std::move(andMask);
  xorMask_ = std::move(xorMask);
  hotSpot_ = hotSpot;
  // The shape points into the members, so the masks must be moved there first; the parameters are
  // empty by now.
  HostPointerShape shape{&andMask_.info(), &xorMask_.info(), hotSpot};
  softwarePointer_ = chain_.Call(GHI_CMD_SETPTR, &shape, nullptr) == RC_SIMULATE;
  if (shown_) DrawSoftwarePointer();
}

void VideoManager::MovePointer(POINTL position) {
  RemoveSoftwarePointer();
  position_ = position;
  softwarePointer_ = chain_.Call(GHI_CMD_MOVEPTR, &position_, nullptr) == RC_SIMULATE;
  if (shown_) DrawSoftwarePointer();
}

void VideoManager::ShowPointer(bool show) {
  RemoveSoftwarePointer();
  shown_ = show;
  ULONG fShow = show ? 1 : 0;
  softwarePointer_ = chain_.Call(GHI_CMD_SHOWPTR, &fShow, nullptr) == RC_SIMULATE;
  if (shown_) DrawSoftwarePointer();
}

// 1. Save the area under the pointer (screen -> save bitmap).
// 2. AND mask: 0 bits clear the screen (ROP 0x88, monochrome source, 1 bits all ones).
// 3. XOR mask: 1 bits invert it (ROP 0x66, monochrome source, white on black).
void VideoManager::DrawSoftwarePointer() {
  if (!softwarePointer_ || andMask_.width() == 0) return;
  // 64-bit sums let the pointer hang over any edge without wrapping. Position (2,3) with hot spot
  // (5,5) and a 32 x 32 mask gives left -3 and top -2, clipped to an area of 29 x 30 at (0,0).
  const std::int64_t left = std::int64_t{position_.x} - hotSpot_.x;
  const std::int64_t top = std::int64_t{position_.y} - hotSpot_.y;
  const std::int64_t x0 = std::max<std::int64_t>(left, 0), y0 = std::max<std::int64_t>(top, 0);
  const std::int64_t x1 = std::min<std::int64_t>(left + andMask_.width(), screen_.width());
  const std::int64_t y1 = std::min<std::int64_t>(top + andMask_.height(), screen_.height());
  // Wholly off the screen: drawn_ stays false, so the next removal has nothing to put back.
  if (x0 >= x1 || y0 >= y1) return;
  savedArea_ = BLTRECT{static_cast<ULONG>(x0), static_cast<ULONG>(y0), static_cast<ULONG>(x1 - x0),
                       static_cast<ULONG>(y1 - y0)};

  const BMAPINFO &screen = screen_.info();
  saved_ = Bitmap(savedArea_.ulXExt, savedArea_.ulYExt, screen.ulBpp,
                  PointerSaveType(screen.ulBpp) | (screen.ulType & BMAP_555));
  SourceBlit(screen_.info(), POINTL{static_cast<LONG>(x0), static_cast<LONG>(y0)}, saved_.info(),
             BLTRECT{0, 0, savedArea_.ulXExt, savedArea_.ulYExt}, ROP_SRCCOPY);
  drawn_ = true;

  const PixelFormat format = FormatOf(screen);
  // The AND mask must go first. AND 0 with XOR 1 gives white, but in the other order the clearing
  // would leave black. AND 1 with XOR 0 keeps the screen pixel, and AND 1 with XOR 1 inverts it.
  MaskBlit(andMask_, 0x88, PixelMask(screen.ulBpp), savedArea_);
  MaskBlit(xorMask_, ROP_SRCINVERT, PixelFromRgb(0xFFFFFF, format), savedArea_);
}

ULONG VideoManager::MaskBlit(const Bitmap &mask, ULONG rop, ULONG foreground, const BLTRECT &area) {
  // Skips the clipped part of the mask: an area at (0,0) for a pointer at (-3,-2) reads the mask
  // from (3,2).
  POINTL origin{static_cast<LONG>(area.ulXOrg - (position_.x - hotSpot_.x)),
                static_cast<LONG>(area.ulYOrg - (position_.y - hotSpot_.y))};
  return SourceBlit(const_cast<BMAPINFO &>(mask.info()), origin, screen_.info(), area, rop,
                    foreground);
}

ULONG VideoManager::SourceBlit(BMAPINFO &source, POINTL origin, BMAPINFO &target, BLTRECT area,
                               ULONG rop, ULONG foreground) {
  BITBLTINFO blt{};
  blt.ulLength = sizeof(BITBLTINFO);
  blt.ulBltFlags = BF_SRC_USED;
  blt.cBlits = 1;
  blt.ulROP = rop;
  blt.ulSrcFGColor = foreground;
  blt.pSrcBmapInfo = &source;
  blt.pDstBmapInfo = &target;
  blt.aptlSrcOrg = &origin;
  blt.abrDst = &area;
  return BitBlt(blt);
}

// Puts back what the pointer covered (save bitmap -> screen).
void VideoManager::RemoveSoftwarePointer() {
  // A second restore would paste old pixels over newer drawing, so drawn_ lets each save be put
  // back once.
  if (!drawn_) return;
  drawn_ = false;
  SourceBlit(saved_.info(), POINTL{0, 0}, screen_.info(), savedArea_, ROP_SRCCOPY);
}

}  // namespace kv::host
