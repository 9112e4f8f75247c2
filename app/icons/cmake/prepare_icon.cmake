# Copies one Lucide SVG with the stroke the UI draws (1.9 px, black, to be tinted).
file(READ ${IN} svg)
string(REPLACE "stroke-width=\"2\"" "stroke-width=\"1.9\"" svg "${svg}")
string(REPLACE "currentColor" "#000000" svg "${svg}")
file(WRITE ${OUT}.tmp "${svg}")
file(RENAME ${OUT}.tmp ${OUT})
