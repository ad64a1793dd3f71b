/*
 * Defines the UI constants shared by views, controls, animations, gestures and touches, each with
 * its numeric value written out, so stored numbers map back to the same names. Enumerations are
 * plain int-based enums, and several alias pairs give old and new spellings one value. Option sets
 * are unsigned constants. Most are single bits, but the animation curve and transition are small
 * numbers packed into bit fields, and zero-valued constants cannot be tested with &.
 */
#pragma once
// The platform's UI constants with their platform values (screens and nib factories store them).
// Bit sets are plain unsigned values so that they combine with "|".
#include <cstdint>

namespace platform::ui {

using UIViewAutoresizing = unsigned;
// Each flexible part of the frame has its own bit; e.g. FlexibleWidth | FlexibleHeight is 2 | 16 =
// 18. resizeAxis in the view code reads the left, width and right bits for x, and the top, height
// and bottom bits for y.
inline constexpr UIViewAutoresizing UIViewAutoresizingNone = 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleLeftMargin = 1u << 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleWidth = 1u << 1;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleRightMargin = 1u << 2;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleTopMargin = 1u << 3;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleHeight = 1u << 4;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleBottomMargin = 1u << 5;

// Fixed values 0 to 12, so a stored number maps straight back to its mode.
enum UIViewContentMode : int {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit = 1,
    UIViewContentModeScaleAspectFill = 2,
    UIViewContentModeRedraw = 3,
    UIViewContentModeCenter = 4,
    UIViewContentModeTop = 5,
    UIViewContentModeBottom = 6,
    UIViewContentModeLeft = 7,
    UIViewContentModeRight = 8,
    UIViewContentModeTopLeft = 9,
    UIViewContentModeTopRight = 10,
    UIViewContentModeBottomLeft = 11,
    UIViewContentModeBottomRight = 12,
};

// Left is 0, so a zeroed alignment field reads as left.
enum NSTextAlignment : int {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
};
// The older names the screens' code uses.
using UITextAlignment = NSTextAlignment;
// Each old name is the same value as its NS counterpart, so either spelling compares equal.
inline constexpr NSTextAlignment UITextAlignmentLeft = NSTextAlignmentLeft;
inline constexpr NSTextAlignment UITextAlignmentCenter = NSTextAlignmentCenter;
inline constexpr NSTextAlignment UITextAlignmentRight = NSTextAlignmentRight;

enum NSLineBreakMode : int {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};
using UILineBreakMode = NSLineBreakMode;
// As with alignment, the old names share their values; e.g. UILineBreakModeTailTruncation is 4.
inline constexpr NSLineBreakMode UILineBreakModeWordWrap = NSLineBreakByWordWrapping;
inline constexpr NSLineBreakMode UILineBreakModeCharacterWrap = NSLineBreakByCharWrapping;
inline constexpr NSLineBreakMode UILineBreakModeClip = NSLineBreakByClipping;
inline constexpr NSLineBreakMode UILineBreakModeHeadTruncation = NSLineBreakByTruncatingHead;
inline constexpr NSLineBreakMode UILineBreakModeTailTruncation = NSLineBreakByTruncatingTail;
inline constexpr NSLineBreakMode UILineBreakModeMiddleTruncation = NSLineBreakByTruncatingMiddle;

using UIControlState = unsigned;
// Normal is zero, the absence of every flag, so it cannot be tested with &. States combine; e.g.
// Highlighted | Selected is 5.
inline constexpr UIControlState UIControlStateNormal = 0;
inline constexpr UIControlState UIControlStateHighlighted = 1u << 0;
inline constexpr UIControlState UIControlStateDisabled = 1u << 1;
inline constexpr UIControlState UIControlStateSelected = 1u << 2;

using UIControlEvents = unsigned;
// Each event has one bit. ValueChanged sits at bit 12 and the editing events at bits 16 to 19.
inline constexpr UIControlEvents UIControlEventTouchDown = 1u << 0;
inline constexpr UIControlEvents UIControlEventTouchDownRepeat = 1u << 1;
inline constexpr UIControlEvents UIControlEventTouchDragInside = 1u << 2;
inline constexpr UIControlEvents UIControlEventTouchDragOutside = 1u << 3;
inline constexpr UIControlEvents UIControlEventTouchDragEnter = 1u << 4;
inline constexpr UIControlEvents UIControlEventTouchDragExit = 1u << 5;
inline constexpr UIControlEvents UIControlEventTouchUpInside = 1u << 6;
inline constexpr UIControlEvents UIControlEventTouchUpOutside = 1u << 7;
inline constexpr UIControlEvents UIControlEventTouchCancel = 1u << 8;
inline constexpr UIControlEvents UIControlEventValueChanged = 1u << 12;
inline constexpr UIControlEvents UIControlEventEditingDidBegin = 1u << 16;
inline constexpr UIControlEvents UIControlEventEditingChanged = 1u << 17;
inline constexpr UIControlEvents UIControlEventEditingDidEnd = 1u << 18;
inline constexpr UIControlEvents UIControlEventEditingDidEndOnExit = 1u << 19;
// 0xFFF covers bits 0 to 11: TouchDown through TouchCancel (bits 0 to 8), but not ValueChanged at
// bit 12.
inline constexpr UIControlEvents UIControlEventAllTouchEvents = 0x00000FFFu;
// 0xF0000 is exactly bits 16 to 19, the four editing events.
inline constexpr UIControlEvents UIControlEventAllEditingEvents = 0x000F0000u;
inline constexpr UIControlEvents UIControlEventAllEvents = 0xFFFFFFFFu;

enum UIControlContentHorizontalAlignment : int {
    UIControlContentHorizontalAlignmentCenter = 0,
    UIControlContentHorizontalAlignmentLeft = 1,
    UIControlContentHorizontalAlignmentRight = 2,
    UIControlContentHorizontalAlignmentFill = 3,
};

enum UIControlContentVerticalAlignment : int {
    UIControlContentVerticalAlignmentCenter = 0,
    UIControlContentVerticalAlignmentTop = 1,
    UIControlContentVerticalAlignmentBottom = 2,
    UIControlContentVerticalAlignmentFill = 3,
};

enum UIButtonType : int {
    UIButtonTypeCustom = 0,
    UIButtonTypeRoundedRect = 1,
    UIButtonTypeDetailDisclosure = 2,
    UIButtonTypeInfoLight = 3,
    UIButtonTypeInfoDark = 4,
    UIButtonTypeContactAdd = 5,
};

enum UIViewAnimationCurve : int {
    UIViewAnimationCurveEaseInOut = 0,
    UIViewAnimationCurveEaseIn = 1,
    UIViewAnimationCurveEaseOut = 2,
    UIViewAnimationCurveLinear = 3,
};

using UIViewAnimationOptions = unsigned;
// Bits 0 to 8 are independent flags that combine with |.
inline constexpr UIViewAnimationOptions UIViewAnimationOptionLayoutSubviews = 1u << 0;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAllowUserInteraction = 1u << 1;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionBeginFromCurrentState = 1u << 2;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionRepeat = 1u << 3;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAutoreverse = 1u << 4;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionOverrideInheritedDuration = 1u << 5;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionOverrideInheritedCurve = 1u << 6;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAllowAnimatedContent = 1u << 7;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionShowHideTransitionViews = 1u << 8;
// The curve is a number in bits 16 to 19, not a set of flags. EaseInOut is 0 and so is what an
// options value without a curve holds. Linear (3 << 16 = 0x30000) has the same bits as EaseIn |
// EaseOut, so a curve is read by comparing the field, e.g. (options >> 16) & 0xF, with 0 to 3;
// testing single bits would see Linear as both EaseIn and EaseOut.
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseInOut = 0u << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseIn = 1u << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseOut = 2u << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveLinear = 3u << 16;
// Transitions are likewise a number from bit 20 up, 0 (None) to 7. For example CrossDissolve is 5
// << 20 = 0x500000, which shares a bit with FlipFromLeft (0x100000) and CurlUp (0x300000).
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionNone = 0u << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromLeft = 1u << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromRight = 2u << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCurlUp = 3u << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCurlDown = 4u << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCrossDissolve = 5u << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromTop = 6u << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromBottom = 7u << 20;

enum UIGestureRecognizerState : int {
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
    // Recognized is an alias of Ended, both 3, so one switch cannot list the two as separate
    // cases.
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

enum UIImageOrientation : int {
    UIImageOrientationUp = 0,
    UIImageOrientationDown = 1,
    UIImageOrientationLeft = 2,
    UIImageOrientationRight = 3,
    UIImageOrientationUpMirrored = 4,
    UIImageOrientationDownMirrored = 5,
    UIImageOrientationLeftMirrored = 6,
    UIImageOrientationRightMirrored = 7,
};

enum UIActivityIndicatorViewStyle : int {
    UIActivityIndicatorViewStyleWhiteLarge = 0,
    UIActivityIndicatorViewStyleWhite = 1,
    UIActivityIndicatorViewStyleGray = 2,
};

enum UIProgressViewStyle : int {
    UIProgressViewStyleDefault = 0,
    UIProgressViewStyleBar = 1,
};

// Values 0 to 4. UITouch::create uses Began when no phase is passed.
enum UITouchPhase : int {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

}  // namespace platform::ui
