// Our stand-in for the video manager: hands every drawing command to the head of the
// chain, draws in software the blits the chain answers RC_SIMULATE, and draws the pointer
// with blits through the chain when the pointer commands are answered RC_SIMULATE.
#pragma once

#include "common/gradd.h"
#include "host/driver/bitmap.h"
#include "host/display_chain.h"
#include "host/driver/host_records.h"

namespace kv::host {

class VideoManager {
 public:
  VideoManager(const DisplayChain &chain, Bitmap &screen) : chain_(chain), screen_(screen) {}
  VideoManager(const VideoManager &) = delete;
  VideoManager &operator=(const VideoManager &) = delete;

  Bitmap &screen() { return screen_; }

  // The chain's answer; a blit answered RC_SIMULATE is drawn here, from the record as the
  // chain handed it back, and the answer is then that drawing's.
  ULONG BitBlt(BITBLTINFO &blt);
  ULONG Line(HostLine &line) { return chain_.Call(GHI_CMD_LINE, &line.info, nullptr); }
  ULONG Text(HostText &text) { return chain_.Call(GHI_CMD_TEXT, &text.info, nullptr); }
  ULONG Polygon(HostPolygon &polygon) {
    return chain_.Call(GHI_CMD_POLYGON, &polygon.info, nullptr);
  }

  // The pointer: an AND mask and an XOR mask of 1 bpp and the same size.
  void SetPointer(Bitmap andMask, Bitmap xorMask, POINTL hotSpot);
  void MovePointer(POINTL position);
  void ShowPointer(bool show);

 private:
  void DrawSoftwarePointer();
  void RemoveSoftwarePointer();
  ULONG MaskBlit(const Bitmap &mask, ULONG rop, ULONG foreground, const BLTRECT &area);
  // One rectangle of `source`, from `origin`, onto `area` of `target` through the chain;
  // a monochrome source's 1 bits are `foreground` and its 0 bits 0.
  ULONG SourceBlit(BMAPINFO &source, POINTL origin, BMAPINFO &target, BLTRECT area, ULONG rop,
                   ULONG foreground = 0);

  const DisplayChain &chain_;
  Bitmap &screen_;

  Bitmap andMask_, xorMask_;
  POINTL hotSpot_{0, 0}, position_{0, 0};
  bool shown_ = false;
  bool softwarePointer_ = false;  // the chain left drawing the pointer to us
  // What the software pointer covers, kept to be put back when it moves or hides.
  Bitmap saved_;
  BLTRECT savedArea_{};
  bool drawn_ = false;
};

// Where the area under the software pointer is kept. At 32 bpp a memory bitmap: the filter
// un-warms the screen pixels on the way into it and warms them again on the way back, which
// gives back every pixel the filter warmed. At other depths the filter's two directions do
// not undo each other (16 bpp: not un-warmed but warmed again; 24 bpp: un-warmed but not
// warmed again), so the area is kept in video memory, which the filter never converts.
ULONG PointerSaveType(ULONG screenBpp);

}  // namespace kv::host
