// The box that the dashboard gives a capture view can be shorter than the view's panel and options together (a
// narrow card stacks them): the view then scrolls inside its box instead of drawing the options over the panel.
export const VIEW_ROOT = 'h-full overflow-y-auto';
export const VIEW_LAYOUT = 'h-auto min-h-full';
