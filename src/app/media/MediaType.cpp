/*
 * Builds a MediaType from a reply dictionary. The four text fields are read in their text form,
 * and each dictionary in the "options" array becomes a nested MediaType through this same
 * function.
 */
#include "src/app/media/MediaType.h"

#include "src/app/media/MediaFields.h"

namespace app::media {

std::shared_ptr<MediaType> MediaType::initWithDictionary(const platform::DictRef& dict) {
    auto type = std::make_shared<MediaType>();
    // A null dictionary gives an entry with every field absent and no options.
    if (!dict) return type;
    type->title_ = fields::textForm(dict->get("title"));
    type->key_ = fields::textForm(dict->get("key"));
    type->value_ = fields::textForm(dict->get("value"));
    type->url_ = fields::textForm(dict->get("url"));
    if (const platform::ArrayRef options = dict->get("options").array()) {
        // Elements that are not dictionaries are skipped, so [dict, 5, dict] gives two options.
        for (const platform::Value& option : *options)
            if (option.isDictionary()) type->options_.push_back(initWithDictionary(option.dict()));
    }
    return type;
}

}  // namespace app::media
