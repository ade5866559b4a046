// GrayImage and OpenCV's matrices, for the pieces that clean and measure pictures with OpenCV.
#pragma once

#include "Vision/TesseractImage.h"

#include <opencv2/core.hpp>

#include <algorithm>

// image as an 8-bit one-channel matrix over its own pixels (no copy): it must outlive the matrix.
inline cv::Mat asMat(const GrayImage& image)
{
    return cv::Mat(image.height, image.width, CV_8UC1, const_cast<uint8_t*>(image.pixels.data()));
}

// A copy of an 8-bit one-channel matrix as a GrayImage.
inline GrayImage toGray(const cv::Mat& mat)
{
    GrayImage image(mat.cols, mat.rows);
    for (int y = 0; y < mat.rows; ++y) {
        std::copy_n(mat.ptr<uint8_t>(y), mat.cols, image.row(y));
    }
    return image;
}
