// The report map: where it looks for one, several and no reports, which reports get pins, the
// callout that follows the selection, what the callout's taps open, and the dormant page load.
#include <gtest/gtest.h>

#include "platform/network/Url.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/report/map/BCalloutMapAnnotationView.h"
#include "src/app/report/map/MapZoomLevel.h"
#include "src/app/report/screens/ReportDetailViewController.h"
#include "src/app/report/screens/ReportMapViewController.h"
#include "tests/src/app/report/screens/ReportScreenFixture.h"

namespace app::report::test {
namespace {

using namespace platform::ui;

// Builds a report at the given position. Its content becomes the pin's title, as the checks on
// titles below show. The sid is "7" for every record, so records made here differ only in position
// and content.
ReportRecordRef mapRecord(double lat, double lng, const std::string& content = "报料") {
    auto record = ReportRecord::create();
    record->lat = lat;
    record->lng = lng;
    record->content = content;
    record->sid = "7";
    return record;
}

// Each test opens the screen with its own records through open(). TearDown drops the test's screen
// before the fixture's own teardown runs.
class ReportMapTest : public ReportScreenFixture {
protected:
    void TearDown() override {
        screen_.reset();
        ReportScreenFixture::TearDown();
    }
    void open(std::vector<ReportRecordRef> records) {
        // recordList is filled before present(), so the records are in place when the view loads.
        // The assertion checks that present() did load it.
        screen_ = ReportMapViewController::create();
        screen_->recordList = std::move(records);
        present(screen_);
        ASSERT_TRUE(screen_->isViewLoaded());
    }
    // The view the map gives for the i-th report pin, indexed in the order of annotations().
    MKAnnotationViewRef pinView(size_t i) { return screen_->mapView->viewForAnnotation(screen_->annotations()[i]); }
    // Null when nothing is selected, and also when the map's view for tappedAnno() is not a
    // callout.
    std::shared_ptr<BCalloutMapAnnotationView> callout() {
        auto anno = screen_->tappedAnno();
        return anno ? std::dynamic_pointer_cast<BCalloutMapAnnotationView>(screen_->mapView->viewForAnnotation(anno))
                    : nullptr;
    }
    // Counts the annotations whose view is a callout, so a test can check that at most one callout
    // stays on the map.
    size_t calloutsOnMap() {
        size_t n = 0;
        for (const auto& a : screen_->mapView->annotations())
            if (std::dynamic_pointer_cast<BCalloutMapAnnotationView>(screen_->mapView->viewForAnnotation(a))) ++n;
        return n;
    }

    std::shared_ptr<ReportMapViewController> screen_;
};

// With no reports there is nothing to frame, so the screen asks for the user's position and starts
// location updates.
TEST_F(ReportMapTest, AnEmptyListFollowsTheUser) {
    open({});
    EXPECT_TRUE(screen_->needUpdateLocation());
    EXPECT_TRUE(screen_->locMgr()->isUpdatingLocation());
    EXPECT_TRUE(screen_->annotations().empty());
    // This test takes the screen down itself: the screen, then the root's presentation, then the
    // navigation.
    screen_.reset();
    root_->dismissViewControllerAnimated(false);
    navigation_.reset();
}

// Two reports at the same point give a zero-size bounding rectangle. The region is centred on that
// point, with the span of zoom level 10.
TEST_F(ReportMapTest, ReportsAtOnePlaceCentreItAtLevelTen) {
    open({mapRecord(30.25, 120.15), mapRecord(30.25, 120.15)});
    ASSERT_EQ(screen_->annotations().size(), 2u);
    EXPECT_TRUE(screen_->needUpdateLocation());
    const MKCoordinateRegion region = screen_->mapView->region();
    EXPECT_NEAR(region.center.latitude, 30.25, 1e-6);
    EXPECT_NEAR(region.center.longitude, 120.15, 1e-6);
    // The expected span is the one zoomlevel gives for level 10 at that point on this map view.
    // Only the longitude delta is compared.
    const MKCoordinateSpan level10 = zoomlevel::coordinateSpanWithMapView(*screen_->mapView, {30.25, 120.15}, 10);
    EXPECT_NEAR(region.span.longitudeDelta, level10.longitudeDelta, 1e-6);
}

// Three different points: needUpdateLocation() is false, and the visible rectangle holds every
// pin, with one map point of slack on each side.
TEST_F(ReportMapTest, SeveralReportsFitTheirRectangle) {
    open({mapRecord(30.0, 120.0), mapRecord(31.0, 121.5), mapRecord(30.5, 119.5)});
    ASSERT_EQ(screen_->annotations().size(), 3u);
    EXPECT_FALSE(screen_->needUpdateLocation());
    const MKMapRect visible = screen_->mapView->visibleMapRect();
    for (const auto& a : screen_->annotations()) {
        const MKMapPoint p = MKMapPointForCoordinate(a->coordinate());
        // Edges included: the bounding pins lie on them.
        EXPECT_TRUE(p.x >= visible.origin.x - 1 && p.x <= visible.origin.x + visible.size.width + 1 &&
                    p.y >= visible.origin.y - 1 && p.y <= visible.origin.y + visible.size.height + 1)
            << a->coordinate().latitude << "," << a->coordinate().longitude;
    }
    // A visible width under three times the pins' bounding width shows that the map zoomed to the
    // pins.
    const MKMapRect bounds = ReportMapViewController::boundsForAnnotations(screen_->annotations());
    EXPECT_LT(visible.size.width, bounds.size.width * 3) << "the map shows the pins, not the world";
}

// (0, 0) counts as unset. Latitude 100 and longitude 200 are out of range. (0, 120.15) on the
// equator is kept, so a zero latitude alone does not drop a report. The pins keep the list's
// order.
TEST_F(ReportMapTest, InvalidAndUnsetPositionsGetNoPin) {
    open({mapRecord(0, 0, "未定位"), mapRecord(100, 10, "无效"), mapRecord(10, 200, "无效"),
          mapRecord(30.25, 120.15, "有效"), mapRecord(0, 120.15, "赤道")});
    ASSERT_EQ(screen_->annotations().size(), 2u);
    EXPECT_EQ(screen_->annotations()[0]->title(), "有效");
    EXPECT_EQ(screen_->annotations()[1]->title(), "赤道");
    // Each pin's object holds the ReportRecord itself, which the detail screen is later opened
    // with.
    auto record = std::dynamic_pointer_cast<ReportRecord>(screen_->annotations()[0]->object);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->content, "有效");
}

// Selecting a pin makes tappedAnno() a separate annotation with the same title and no object. Its
// callout hangs from that pin's view. A second selection replaces it, and deselecting removes it.
TEST_F(ReportMapTest, TheCalloutFollowsTheSelection) {
    open({mapRecord(30.0, 120.0, "甲"), mapRecord(31.0, 121.0, "乙")});
    auto a = screen_->annotations()[0];
    auto b = screen_->annotations()[1];
    screen_->mapView->selectAnnotation(a, false);
    ASSERT_TRUE(screen_->tappedAnno());
    EXPECT_NE(screen_->tappedAnno(), a) << "a copy of the pin's data";
    EXPECT_EQ(screen_->tappedAnno()->title(), "甲");
    EXPECT_FALSE(screen_->tappedAnno()->object) << "the copy carries no report";
    ASSERT_TRUE(callout());
    EXPECT_EQ(callout()->parentAnnotationView(), pinView(0));
    EXPECT_EQ(calloutsOnMap(), 1u);

    screen_->mapView->selectAnnotation(b, false);
    ASSERT_TRUE(screen_->tappedAnno());
    EXPECT_EQ(screen_->tappedAnno()->title(), "乙");
    EXPECT_EQ(calloutsOnMap(), 1u) << "the first callout closed";

    screen_->mapView->deselectAnnotation(b, false);
    EXPECT_FALSE(screen_->tappedAnno());
    EXPECT_EQ(calloutsOnMap(), 0u);
    // Only the two report pins remain once the callout's annotation is gone.
    EXPECT_EQ(screen_->mapView->annotations().size(), 2u);
}

// On the callout, the photo tag plays a web video in a presented player and does nothing for a
// local file. Any other tag does nothing. A tap on the content pushes the detail and closes the
// callout.
TEST_F(ReportMapTest, CalloutTapsOpenTheDetailOrAWebVideo) {
    auto web = mapRecord(30.0, 120.0, "网络视频");
    web->setThumbnail("http://127.0.0.1/img/1.jpg");
    web->setVideo("http://127.0.0.1/video/1.mp4");
    auto local = mapRecord(31.0, 121.0, "本地视频");
    local->setVideo(makeFile("local.mov", 64));
    open({web, local});

    // The tap handler reads only the control's tag, so a bare view carrying the tag is enough.
    const auto control = [](int tag) {
        auto v = UIView::create(CGRectZero);
        v->setTag(tag);
        return v;
    };
    screen_->mapView->reportCalloutTap(pinView(1), control(kCalloutPhotoTag));
    EXPECT_FALSE(navigation_->presentedViewController()) << "a local video does not play from the map";

    screen_->mapView->reportCalloutTap(pinView(0), control(kCalloutPhotoTag));
    auto player = std::dynamic_pointer_cast<media::VideoPlayerController>(navigation_->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->videoURL()->absoluteString(), "http://127.0.0.1/video/1.mp4");
    // The player is dismissed and pending work is run, so the next tap starts with nothing
    // presented.
    navigation_->dismissViewControllerAnimated(false);
    tvapp::test::pumpPending();

    screen_->mapView->reportCalloutTap(pinView(0), control(5));
    EXPECT_EQ(navigation_->topViewController(), screen_) << "other tags do nothing";
    EXPECT_FALSE(navigation_->presentedViewController());

    screen_->mapView->selectAnnotation(screen_->annotations()[0], false);
    ASSERT_TRUE(callout());
    callout()->tapContentView(nullptr);
    auto detail = std::dynamic_pointer_cast<ReportDetailViewController>(navigation_->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->reportRecord(), web);
    EXPECT_FALSE(screen_->tappedAnno()) << "the callout closed";
}

// loadByCoord sends the point with six decimals, the comma percent-encoded, at offset 0 and type
// 0. Each of the 10 reports on the backend's first page gets a pin.
TEST_F(ReportMapTest, LoadByCoordShowsTheFirstPageAroundThePoint) {
    open({});
    screen_->loadByCoord({39.9, 116.4});
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return screen_->recordList.size() == 10; })) << "the page";
    EXPECT_EQ(screen_->annotations().size(), 10u);
    EXPECT_EQ(listQueries().back(), "mod=report&loc=39.900000%2C116.400000&offset=0&type=0");
}

}  // namespace
}  // namespace app::report::test
