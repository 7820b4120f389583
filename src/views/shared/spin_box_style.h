#pragma once
// Style sheet rules that give a styled spin box its two arrow buttons: a spin
// box whose frame a style sheet draws loses the platform's arrows, so the
// views that style their spin boxes add these rules to their own.
inline constexpr const char *spin_box_arrows_style = R"(
QSpinBox { padding-right: 18px; }
QSpinBox::up-button, QSpinBox::down-button {
    subcontrol-origin: border; width: 16px; border: none; background: transparent;
}
QSpinBox::up-button { subcontrol-position: top right; }
QSpinBox::down-button { subcontrol-position: bottom right; }
QSpinBox::up-button:hover, QSpinBox::down-button:hover { background: #e3f2fd; }
QSpinBox::up-arrow { image: url(resources:icons/up_arrow.png); width: 10px; height: 10px; }
QSpinBox::down-arrow { image: url(resources:icons/down_arrow.png); width: 10px; height: 10px; }
QSpinBox::up-arrow:disabled, QSpinBox::down-arrow:disabled { image: none; }
)";
