/*
 * Maps an English platform text to its Chinese form when the first preferred language starts with
 * "zh", looking it up in a fixed table built on first use. Any other language, or an English text
 * the table lacks, comes back as the given English.
 */
#include "platform/ui/SystemTexts.h"

#include <map>

#include "platform/ui/LocalizedStrings.h"

namespace platform::ui {

namespace {

// Keys and values are string_views into string literals, which live for the whole program, so the
// table owns no character storage.
const std::map<std::string_view, std::string_view>& systemTextsChinese() {
    // Built once, on the first Chinese lookup. Entries holding %@ have the same number of
    // placeholders in both forms, so either form takes the same arguments.
    static const std::map<std::string_view, std::string_view> texts = {
        {"Back", "返回"},
        {"Done", "完成"},
        {"Cancel", "取消"},
        {"Edit", "编辑"},
        {"Save", "存储"},
        {"Compose", "撰写"},
        {"Reply", "回复"},
        {"Action", "操作"},
        {"Organize", "整理"},
        {"Bookmarks", "书签"},
        {"Search", "搜索"},
        {"Refresh", "刷新"},
        {"Stop", "停止"},
        {"Camera", "相机"},
        {"Trash", "删除"},
        {"Play", "播放"},
        {"Pause", "暂停"},
        {"Rewind", "倒回"},
        {"Forward", "快进"},
        {"Undo", "撤销"},
        {"Redo", "重做"},
        {"More", "更多"},
        {"Favorites", "收藏"},
        {"Featured", "精选"},
        {"Top Rated", "最受欢迎"},
        {"Recents", "最近"},
        {"Contacts", "通讯录"},
        {"History", "历史记录"},
        {"Downloads", "下载"},
        {"Most Recent", "最新"},
        {"Most Viewed", "最多观看"},
        // The mail composer's.
        {"Send", "发送"},
        {"New Message", "新邮件"},
        {"To:", "收件人："},
        {"Subject:", "主题："},
        {"OK", "好"},
        {"Message Saved", "邮件已保存"},
        {"Open it in your mail program to send it:", "请用邮件程序打开它并发送："},
        {"In the folder:", "所在文件夹："},
        // The media picker's.
        {"Photos", "照片"},
        {"Videos", "视频"},
        {"No Photos", "没有照片"},
        {"No Videos", "没有视频"},
        {"No Photos or Videos", "没有照片或视频"},
        {"Pictures and videos are taken from this folder:", "照片和视频取自这个文件夹："},
        {"Folder Not Found", "找不到文件夹"},
        {"This folder does not exist:", "这个文件夹不存在："},
        {"Cannot Open", "无法打开"},
        {"“%@” cannot be opened. It may have been moved, deleted or damaged.",
         "无法打开“%@”。它可能已被移动、删除或已损坏。"},
        {"Too Large", "太大"},
        {"“%@” is %@ pixels: too large.", "“%@”有 %@ 像素，太大了。"},
        {"Video Too Long", "视频太长"},
        {"This video is %@ long. Only videos up to %@ can be chosen.", "这段视频长 %@，只能选取 %@ 以内的视频。"},
        {"Video Too Large", "视频太大"},
        {"This video is %@. Only videos up to %@ can be chosen.", "这段视频有 %@，只能选取 %@ 以内的视频。"},
        {"This device has no camera.", "此设备没有相机"},
        {"You can choose a photo from the library.", "可以从相册中选取一张照片。"},
        {"You can choose a video from the library.", "可以从相册中选取一段视频。"},
        {"Choose from Library", "从相册中选取"},
    };
    return texts;
}

}  // namespace

std::string systemText(std::string_view english) {
    const auto languages = LocalizedStrings::preferredLanguages();
    // rfind at position 0 tests for a prefix: "zh-Hans" and "zh" match, while "en" or an empty
    // list returns the English unchanged.
    if (languages.empty() || languages.front().rfind("zh", 0) != 0) return std::string(english);
    const auto& texts = systemTextsChinese();
    auto found = texts.find(english);
    // Lookup is exact and case-sensitive: "done" or "Done " finds nothing and comes back as given.
    return std::string(found == texts.end() ? english : found->second);
}

}  // namespace platform::ui
