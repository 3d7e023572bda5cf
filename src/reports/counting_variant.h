// Which pupils the reports count (the counting variant of the report tabs).
#pragma once

namespace veltara::standart_report {

enum class CountingVariant {
    NoFamilyNoExpelled,  // А) without family form, self-education and the expelled
    NoExpelled,          // Б) without the expelled
    All,                 // В) everybody
};

}  // namespace veltara::standart_report
