function varargout = tavrinCore(varargin) %#ok<STOUT>
% TAVRINCORE  The compiled way of the functions here into the C++ run from images to a template.
%   learnTemplate, scoreImages, detectTemplate, writeTemplate, readTemplate,
%   writeTemplateCsv and the picture writers call it; it only converts arrays and errors, and the rules are
%   the core's, the same for Octave, MATLAB, Python and the command line.
%   The first argument names the operation; opts... is a scalar struct
%   and/or name-value pairs of the options of learnTemplate (the pairs win):
%
%     result = tavrinCore('learnTemplate', images, opts...)
%       what learnTemplate returns (see help learnTemplate)
%     [gray, names, opts] = tavrinCore('readImages', images, opts...)
%       the images read and turned to grayscale (a 1-by-numImage cell),
%       their names, the options resolved with the images' common size,
%       and the images resized to opts.imageSize
%     [responseMaps, inhibitionMaps, symbolMaps] = tavrinCore('frontEndMaps', images, opts...)
%       the images read and resized as above, and the maps Tavrin1 takes:
%       a numImage-by-numOrient cell of response maps, a numOrient-by-
%       numOrient cell of factor maps ((4h+1) square) and a 1-by-numOrient
%       cell of symbols ((2h+1) square), every map an array of its own
%     opts = tavrinCore('options', opts...)
%       every option, checked, defaults filled in (imageSize [80 80]
%       unless given), each a double, verbose a logical
%     filter = tavrinCore('filterParameters', opts...)
%       the numbers of the filter front end for these options, as the
%       template file's "filter" object holds them
%     symbols = tavrinCore('elementSymbols', opts...)
%       the symbols alone
%     tavrinCore('writeTemplate', result, file)
%     result = tavrinCore('readTemplate', file)
%     files = tavrinCore('writeTemplateCsv', result, folder [, scored])
%       the template file and its CSV tables (see writeTemplate,
%       readTemplate and writeTemplateCsv)
%     [files, counts] = tavrinCore('writeTemplatePictures', result, folder, pictureOptions...)
%     [sketches, counts] = tavrinCore('drawScoredImages', result, scored, file, pictureOptions...)
%       the pictures (see writeTemplatePictures and drawScoredImages);
%       counts holds imagesShown and imagesTotal (and stepsShown,
%       stepsTotal) of the grids drawn
%     [score, scored] = tavrinCore('scoreImages', result, images [, verbose])
%       the images read and resized with the template's options and
%       scored (see scoreImages)
%     d = tavrinCore('detect', result, images, name, value...)
%     tavrinCore('writeDetectionsCsv', d, file)
%     files = tavrinCore('drawDetections', result, images, d, folder [, scale])
%       the template sought in larger images, its detections' table and
%       pictures (see detectTemplate, writeDetectionsCsv, drawDetections)
%
%   With verbose, progress lines ("reading image k/n", "filtering image
%   k/n", rewritten in place on a terminal in Octave) and the line per
%   element are printed as the run goes. In Octave, Ctrl-C ends a call
%   with learnTemplate:interrupted: reading, the response maps and the
%   selection stop between pieces of work, the factor maps at their end. MATLAB offers a compiled command no documented way to see Ctrl-C,
%   so there a run goes on to its end. The errors are those of learnTemplate,
%   and those of the function named for the template and picture operations;
%   tavrinCore:badCall names a call that is not one of the above.
%
%   See also LEARNTEMPLATE, TAVRIN1, MAKE.

% This file holds the help text. Where the command is built (make), MATLAB
% and Octave call the MEX file beside it instead, so what follows runs only
% before the build.
here = fileparts(mfilename('fullpath'));
error('Tavrin1:notBuilt', ['the tavrinCore command is not built yet. Build it with make in the ' ...
      'folder %s (in Octave or MATLAB: run(''%s'')), or run scripts/demo.sh'], here, fullfile(here, 'make.m'));
end
