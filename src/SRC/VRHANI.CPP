// The animated map object; see VRHANI.HPP.
#include "VRHANI.HPP"

#include "WORLD.HPP"

VRH_SAVABLE_CLASS(VRH_Ani);

VRH_Ani::VRH_Ani()
    : aniReserved_(0),
      layer_(0),
      kind_(ANI_PLAIN),
      moved_(0),
      done_(0),
      selected_(0),
      tileX_(-1),
      tileY_(-1),
      prevTileX_(-1),
      prevTileY_(-1),
      pixelX_(0),
      pixelY_(0),
      forward_(1),
      loop_(1),
      keep_(1),
      finished_(1),
      animStartTick_(0),
      view_{0, 0, 239, 303} {
    SetName("VRH_Ani");
}

VRH_Ani::~VRH_Ani() = default;

void VRH_Ani::SetRes(uint8 type, int32 number, int32 cel) {
    if (number == 0) {
        finished_ = 1;
        ChangeResUse(scrim_.resType, uint32(scrim_.resNumber), type, 0);
        scrim_.resType = type;
        scrim_.resNumber = 0;
        return;
    }
    finished_ = 0;
    Guy::SetRes(type, number, cel);
    animStartTick_ = Battle().Now();
}

void VRH_Ani::SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY) {
    prevTileX_ = tileX_;
    prevTileY_ = tileY_;
    tileX_ = x;
    tileY_ = y;
    moved_ = 1;
    SetPixelOffset(pixelX, pixelY);
    Battle().UpdateAniVisibility(OwnGrip());
}

void VRH_Ani::SetPixelOffset(int32 pixelX, int32 pixelY) {
    pixelX_ = pixelX;
    pixelY_ = pixelY;
}

void VRH_Ani::SetViewRect(int32 x1, int32 y1, int32 x2, int32 y2) {
    view_[0] = x1;
    view_[1] = y1;
    view_[2] = x2;
    view_[3] = y2;
}
