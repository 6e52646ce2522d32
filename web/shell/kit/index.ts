// The interface kit: the class joiner and the styled building blocks that every view composes.
export { Avatar, AvatarFallback } from './avatar';
export { Button, buttonVariants } from './button';
export type { ButtonProps, ButtonVariantProps } from './button';
export { Card, CardContent, CardHeader, CardTitle } from './card';
export { Checkbox } from './checkbox';
export { cn } from './cn';
export { ConfirmDialog } from './confirm-dialog';
export type { ConfirmDialogProps } from './confirm-dialog';
export { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from './dialog';
export { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from './dropdown-menu';
export { Icons } from './icons';
export { Input, Textarea } from './input';
export { Label } from './label';
export { Popover, PopoverContent, PopoverTrigger } from './popover';
export { ScrollArea, ScrollBar } from './scroll-area';
export { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from './select';
export { Skeleton } from './skeleton';
