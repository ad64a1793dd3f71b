/*
 * Checks AppConf against module entries parsed from JSON. Text fields are set only when the value
 * is a string, and tabName falls back to title only when it is missing. The api addresses come
 * from an "api" dictionary when there is one, and otherwise from the entry's own keys. The colour
 * is read from hex text, and black is used for anything else. It also checks by-name access to any
 * key, and that setters change only the instance they are called on.
 */
#include "src/app/core/AppConf.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ui/UIColor.h"
#include "src/common/json/JSONDeserializing.h"

namespace {

using app::core::AppConf;
using common::json::deserializing::objectFromJSONString;
using platform::Value;
using Text = std::optional<std::string>;

// No 0xRRGGBB value is negative, so -1 cannot be mistaken for a real colour.
constexpr int kBlack = -1;

// Splits rgb into its three bytes and compares each channel with byte/255. For example, 0x1ba1e2
// gives red 27/255, green 161/255 and blue 226/255. Alpha must be exactly 1.
void expectColor(const platform::ui::UIColorRef& color, int rgb) {
    ASSERT_NE(color, nullptr);
    if (rgb == kBlack) {
        EXPECT_TRUE(platform::ui::sameColor(color, platform::ui::UIColor::blackColor())) << color->description();
        return;
    }
    EXPECT_NEAR(color->red(), ((rgb >> 16) & 0xff) / 255.0, 1e-9);
    EXPECT_NEAR(color->green(), ((rgb >> 8) & 0xff) / 255.0, 1e-9);
    EXPECT_NEAR(color->blue(), (rgb & 0xff) / 255.0, 1e-9);
    EXPECT_EQ(color->alpha(), 1.0);
}

struct ConfCase {
    const char* name;
    const char* entry;  // a module entry as the configuration reply sends it
    Text title, tabName, icon;
    Text typeApi, listApi, hotApi, url;
    int rgb;  // 0xRRGGBB, or kBlack for the colour of text that is not one
};

TEST(AppConfTest, ReadsAModuleEntry) {
    // "#1ba1e2" and "FF336699" are both read, the second as 0x336699. When api is a dictionary,
    // url comes only from it: the first case gets the api's url rather than the entry's, and an
    // empty api object gives no url at all. When api is text or a list, the addresses are read
    // from the entry itself.
    const ConfCase cases[] = {
        {"full entry with an api object",
         R"({"id":"news","title":"新闻","tabName":"要闻","icon":"news.png","color":"#1ba1e2",
             "api":{"type":"http://h/t","list":"http://h/l","hot":"http://h/h","url":"http://h/u"},
             "url":"http://h/entry"})",
         "新闻", "要闻", "news.png", "http://h/t", "http://h/l", "http://h/h", "http://h/u", 0x1ba1e2},
        {"no tabName falls back to the title",
         R"({"title":"直播","color":"FF336699"})",
         "直播",
         "直播",
         {},
         {},
         {},
         {},
         {},
         0x336699},
        {"api as text reads the entry itself",
         R"({"title":"t","api":"http://h/api","type":"http://h/t","list":"http://h/l","hot":"http://h/h","url":"http://h/u"})",
         "t",
         "t",
         {},
         "http://h/t",
         "http://h/l",
         "http://h/h",
         "http://h/u",
         kBlack},
        {"api as a list reads the entry itself",
         R"({"api":[1,2],"url":"http://h/u"})",
         {},
         {},
         {},
         {},
         {},
         {},
         "http://h/u",
         kBlack},
        {"api object without addresses", R"({"api":{},"url":"http://h/entry"})", {}, {}, {}, {}, {}, {}, {}, kBlack},
        {"fields of other kinds read as none",
         R"({"title":12,"tabName":null,"icon":{"a":1},"color":255,"api":{"type":1,"list":null,"hot":[],"url":true}})",
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         kBlack},
        {"empty tabName is kept", R"({"title":"t","tabName":""})", "t", "", {}, {}, {}, {}, {}, kBlack},
        {"not a dictionary", R"(["title"])", {}, {}, {}, {}, {}, {}, {}, kBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value entry = objectFromJSONString(c.entry);
        ASSERT_TRUE(entry.present());
        const auto conf = AppConf::create(entry);
        EXPECT_EQ(conf->title(), c.title);
        EXPECT_EQ(conf->tabName(), c.tabName);
        EXPECT_EQ(conf->icon(), c.icon);
        EXPECT_EQ(conf->typeApi(), c.typeApi);
        EXPECT_EQ(conf->listApi(), c.listApi);
        EXPECT_EQ(conf->hotApi(), c.hotApi);
        EXPECT_EQ(conf->url(), c.url);
        expectColor(conf->color(), c.rgb);
        // dict() gives back the entry's dictionary for every case, including the non-dictionary
        // one.
        EXPECT_EQ(conf->dict(), entry.dict());
    }
}

// valueForKey returns raw values of any type. A missing key, or actions on an absent entry, reads
// as absent.
TEST(AppConfTest, AnyKeyOfTheEntryReadsByName) {
    const Value entry = objectFromJSONString(
        R"({"id":"vod","position":"0,0,0.5,0.25","hasSubCate":1,"actions":{"share":1},"channels":[{"id":"cate"}]})");
    const auto conf = AppConf::create(entry);
    EXPECT_EQ(conf->valueForKey("id"), Value("vod"));
    EXPECT_EQ(conf->valueForKey("position"), Value("0,0,0.5,0.25"));
    EXPECT_EQ(conf->valueForKey("hasSubCate").intValue(), 1);
    EXPECT_TRUE(conf->valueForKey("channels").isArray());
    EXPECT_EQ(conf->actions()["share"], Value(1));
    EXPECT_TRUE(conf->valueForKey("missing").isAbsent());
    EXPECT_TRUE(AppConf::create(Value())->actions().isAbsent());
}

TEST(AppConfTest, ACopyTakesItsOwnSettings) {
    const auto module = AppConf::create(objectFromJSONString(R"({"title":"视频","color":"#336699"})"));
    const auto tab = AppConf::create(objectFromJSONString(R"({"id":"rank","title":"排行"})"));
    // The tab takes the module's colour and a list address of its own. The module's list address
    // stays unset.
    tab->setColor(module->color());
    tab->setListApi("http://h/rank");
    EXPECT_TRUE(platform::ui::sameColor(tab->color(), module->color()));
    EXPECT_EQ(tab->listApi(), "http://h/rank");
    EXPECT_EQ(module->listApi(), std::nullopt);
    EXPECT_EQ(tab->tabName(), "排行");
}

}  // namespace
