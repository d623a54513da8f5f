import QtQuick
import Corvane

// The animated world map behind the sign-in form. Decoration only: hidden
// from assistive technology and never takes input.
//
//   WorldMapBackground {
//       anchors.fill: parent
//       accent: palette.accent
//       liveCities: <the process's LiveCityList>
//       reducedMotion: AppContext.theme.reducedMotion
//   }
WorldMapCanvas {
    id: map
    objectName: "world_map_background"

    Accessible.ignored: true
    enabled: false
}
