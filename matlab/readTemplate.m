function result = readTemplate(file)
% READTEMPLATE  Reads a template that writeTemplate kept.
%   result = readTemplate(file) returns a struct with the fields elements
%   (column vectors orient, x, y, mean, gain), options, filter, names and
%   imageScore (of the training images), as learnTemplate returns them,
%   without the sketches and images. scoreImages and drawScoredImages take
%   it. Numbers read back exactly as they were written; null reads as NaN.
%
%   Errors:
%     readTemplate:badFile  the file is missing or unreadable, larger than
%                           64 MB, not UTF-8, not JSON, cut short, not a
%                           tavrin-template of version 1, or a field is
%                           missing, unknown, of the wrong type or out of
%                           range (an option as learnTemplate checks it, an
%                           element off the candidate grid of the options,
%                           a mean that is not above 0, a filter other
%                           than the one the options make); the message
%                           names the file and the field
%
%   See also WRITETEMPLATE, SCOREIMAGES.

result = tavrinCore('readTemplate', file);
end
